# Run by CPack on the staged tree: Debian keeps a game's programs in
# /usr/games (the game still finds ../share/trackdraw from there).
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*usr/bin/*")
foreach(p ${programs})
  get_filename_component(bin "${p}" DIRECTORY)
  get_filename_component(name "${p}" NAME)
  file(MAKE_DIRECTORY "${bin}/../games")
  file(RENAME "${p}" "${bin}/../games/${name}")
endforeach()
if(programs)
  file(REMOVE_RECURSE "${bin}")
endif()
