# Compiles po/<lang>.po into <build>/locale/<lang>/LC_MESSAGES/trackdraw.mo
# (where the game in the build tree looks) and installs them to share/locale.
find_program(TD_MSGFMT msgfmt REQUIRED)
file(STRINGS ${CMAKE_SOURCE_DIR}/po/LINGUAS TD_LINGUAS REGEX "^[^#]")
set(TD_MO_FILES)
foreach(lang ${TD_LINGUAS})
  set(mo ${CMAKE_BINARY_DIR}/locale/${lang}/LC_MESSAGES/trackdraw.mo)
  add_custom_command(OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/locale/${lang}/LC_MESSAGES
    COMMAND ${TD_MSGFMT} --check -o ${mo} ${CMAKE_SOURCE_DIR}/po/${lang}.po
    DEPENDS ${CMAKE_SOURCE_DIR}/po/${lang}.po
    COMMENT "msgfmt ${lang}.po")
  list(APPEND TD_MO_FILES ${mo})
  install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${lang}/LC_MESSAGES)
endforeach()
add_custom_target(translations ALL DEPENDS ${TD_MO_FILES})
