# The browser build (configured by scripts/web.sh through emcmake): the same
# engine, services and game sources as the desktop, linked against the
# libraries web.sh built from Debian's sources into TD_WEB_PREFIX. Tests,
# tools and packaging stay desktop-only.
if(NOT TD_WEB_PREFIX)
  message(FATAL_ERROR "TD_WEB_PREFIX (the folder of the web libraries) is not set; run scripts/web.sh")
endif()
# The event collector the page sends to; none by default, then events stay
# in the page's storage only.
set(TD_COLLECTOR_URL "" CACHE STRING "Event collector address (https://HOST/v1/events)")
set(TD_COLLECTOR_KEY "" CACHE STRING "Event collector app key")

add_compile_definitions(TD_VERSION="${PROJECT_VERSION}")
# Warnings only: clang (emcc) warns about things the desktop compiler does not.
set(TD_WARN -Wall -Wextra)
if(TD_WERROR)
  list(APPEND TD_WARN -Werror)
endif()

add_library(td_web_deps INTERFACE)
target_include_directories(td_web_deps SYSTEM INTERFACE ${TD_WEB_PREFIX}/include ${TD_WEB_PREFIX}/include/SDL2
  ${TD_WEB_PREFIX}/include/imgui ${TD_WEB_PREFIX}/include/headers)
target_link_libraries(td_web_deps INTERFACE ${TD_WEB_PREFIX}/lib/libSDL2_ttf.a ${TD_WEB_PREFIX}/lib/libfreetype.a
  ${TD_WEB_PREFIX}/lib/libSDL2.a ${TD_WEB_PREFIX}/lib/libbox2d.a ${TD_WEB_PREFIX}/lib/libimgui.a
  ${TD_WEB_PREFIX}/lib/libz.a)

file(GLOB_RECURSE TD_ENGINE_SRC CONFIGURE_DEPENDS engine/*.cpp)
file(GLOB_RECURSE TD_SERVICES_SRC CONFIGURE_DEPENDS services/*.cpp)
file(GLOB_RECURSE TD_GAME_SRC CONFIGURE_DEPENDS game/*.cpp)
file(GLOB TD_APP_SRC CONFIGURE_DEPENDS app/*.cpp)

add_library(trackdraw_engine STATIC ${TD_ENGINE_SRC})
target_include_directories(trackdraw_engine PUBLIC ${CMAKE_SOURCE_DIR}/engine)
target_compile_options(trackdraw_engine PRIVATE ${TD_WARN})
target_link_libraries(trackdraw_engine PUBLIC td_web_deps)
add_library(trackdraw_services STATIC ${TD_SERVICES_SRC})
target_include_directories(trackdraw_services PUBLIC ${CMAKE_SOURCE_DIR}/services)
target_compile_options(trackdraw_services PRIVATE ${TD_WARN})
target_link_libraries(trackdraw_services PUBLIC trackdraw_engine)
if(TD_COLLECTOR_URL)
  target_compile_definitions(trackdraw_services PRIVATE TD_COLLECTOR_URL="${TD_COLLECTOR_URL}"
    TD_COLLECTOR_KEY="${TD_COLLECTOR_KEY}")
endif()
add_library(trackdraw_game STATIC ${TD_GAME_SRC})
target_include_directories(trackdraw_game PUBLIC ${CMAKE_SOURCE_DIR}/game)
target_compile_options(trackdraw_game PRIVATE ${TD_WARN})
target_link_libraries(trackdraw_game PUBLIC trackdraw_services)
set_source_files_properties(game/paths/segment2d.cpp game/paths/path_intersection.cpp
  PROPERTIES COMPILE_OPTIONS -ffp-contract=off)

# What the page's file system holds: content, recorded solutions, fonts and
# translations, in one .data file.
set(TD_WEB_FILES ${CMAKE_BINARY_DIR}/files)
file(GLOB TD_PO CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*.po)
set(TD_WEB_STAMP ${CMAKE_BINARY_DIR}/files.stamp)
add_custom_command(OUTPUT ${TD_WEB_STAMP}
  COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR} -DOUT=${TD_WEB_FILES}
    -P ${CMAKE_SOURCE_DIR}/cmake/WebFiles.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${TD_WEB_STAMP}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/WebFiles.cmake ${TD_PO}
  COMMENT "Collecting the page's files")
add_custom_target(web_files DEPENDS ${TD_WEB_STAMP})

add_executable(trackdraw ${TD_APP_SRC})
add_dependencies(trackdraw web_files)
target_compile_options(trackdraw PRIVATE ${TD_WARN})
target_link_libraries(trackdraw PRIVATE trackdraw_game)
set_target_properties(trackdraw PROPERTIES SUFFIX ".js")
target_link_options(trackdraw PRIVATE -lopenal -lidbfs.js -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sMAXIMUM_MEMORY=268435456 -sTOTAL_STACK=1048576 -sEXIT_RUNTIME=0 -sENVIRONMENT=web,node -sFORCE_FILESYSTEM=1
  "-sEXPORTED_RUNTIME_METHODS=[FS,ccall]" "-sEXPORTED_FUNCTIONS=[_main,_htons,_ntohs]" -sMIN_WEBGL_VERSION=1
  "SHELL:--preload-file ${TD_WEB_FILES}@/" "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/engine/platform/web/pre.js")
set_property(TARGET trackdraw APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/engine/platform/web/pre.js)
