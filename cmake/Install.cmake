# cmake --install lays out a standard prefix: the programs in bin/, the
# content in share/trackdraw/ (found by the game relative to itself), the
# menu entry, icons, AppStream metadata, manual pages and catalogues; CPack
# turns the same tree into a .deb.
set(TD_APP_ID org.trackdraw.trackdraw)
set(TD_ICON_SIZES 16 22 24 32 48 64 128 256 512)

add_executable(trackdraw-icon tools/icon/main.cpp)
target_compile_options(trackdraw-icon PRIVATE ${TD_WARN})
target_link_libraries(trackdraw-icon PRIVATE trackdraw_engine)
set(TD_ICON_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)
set(TD_ICONS)
foreach(n ${TD_ICON_SIZES})
  list(APPEND TD_ICONS ${TD_ICON_DIR}/${n}x${n}/apps/trackdraw.png)
endforeach()
add_custom_command(OUTPUT ${TD_ICONS}
  COMMAND trackdraw-icon ${TD_ICON_DIR} ${TD_ICON_SIZES}
  DEPENDS trackdraw-icon
  COMMENT "Drawing the application icons")
add_custom_target(icons ALL DEPENDS ${TD_ICONS})

# Manual pages go in gzipped with no time stamp, as Debian wants them.
find_program(TD_GZIP gzip REQUIRED)
set(TD_MANS)
foreach(page trackdraw.6 trackdraw-levels.1 trackdraw-stats.1)
  set(gz ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${TD_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/man/${page} > ${gz}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page})
  list(APPEND TD_MANS ${gz})
  string(REGEX MATCH "[0-9]$" section ${page})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
set(TD_CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${TD_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND ${TD_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/data/changelog > ${TD_CHANGELOG}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/changelog)
add_custom_target(manpages ALL DEPENDS ${TD_MANS} ${TD_CHANGELOG})

install(TARGETS trackdraw RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The connectivity check's helper; the program looks in ../libexec/trackdraw.
install(TARGETS trackdraw-netcheck RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/trackdraw)
foreach(tool trackdraw-levels trackdraw-stats)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(DIRECTORY resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/trackdraw)
# The recorded solutions, for --soak and trackdraw-levels check.
install(DIRECTORY solutions/ DESTINATION ${CMAKE_INSTALL_DATADIR}/trackdraw/solutions)
install(FILES data/${TD_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${TD_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(n ${TD_ICON_SIZES})
  install(FILES ${TD_ICON_DIR}/${n}x${n}/apps/trackdraw.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${n}x${n}/apps)
endforeach()
install(FILES data/trackdraw.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/copyright ${TD_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trackdraw)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Trackdraw developers <trackdraw@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "railway puzzle game: bend the roads so every train arrives")
set(CPACK_PACKAGE_DESCRIPTION "Each level shows a board with pairs of stations, obstacles and stops where
guests wait. Reshape each train's road by dragging its corners so that no
road crosses an obstacle, another road or itself, and every stop is covered;
then start the train and watch it pick up its guests and arrive.

Includes the level designer's tool and the operator's statistics report.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Found at run time, not linked: the font and the sound library. The
# network library is linked by the helper, so the shared-library scan names it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, libopenal1")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebGames.cmake)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
