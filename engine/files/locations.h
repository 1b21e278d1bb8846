#pragma once
// Where the program's folders are; each has exactly one rule, and none of
// them is the source tree.
#include <filesystem>

namespace td {

// The folder holding the running program.
std::filesystem::path ProgramDir(const char* argv0);
// Player data: `flag`, else $TRACKDRAW_DATA_DIR, else $XDG_DATA_HOME/trackdraw
// (only when absolute, as the XDG rules say), else ~/.local/share/trackdraw.
// Empty when none of them is there (no HOME): the caller says so and stops.
std::filesystem::path DataDir(const std::filesystem::path& flag = {});
// Content: `flag`, else $TRACKDRAW_RESOURCES, else resources/ next to the
// program (a build links it there), else ../share/trackdraw from the
// program (installed).
std::filesystem::path ResourcesDir(const std::filesystem::path& flag, const char* argv0);
// Where an installed program's content is (../share/trackdraw from it),
// which nothing ever writes into.
std::filesystem::path InstalledContentDir(const char* argv0);
// Translation catalogues: locale/ next to the program (a build compiles
// them there), else ../share/locale from the program (installed).
std::filesystem::path LocaleDir(const char* argv0);
// Recorded solutions: `flag`, else $TRACKDRAW_SOLUTIONS, else solutions/
// inside the resources folder (installed), else solutions/ beside it (a
// build links it there).
std::filesystem::path SolutionsDir(const std::filesystem::path& flag, const std::filesystem::path& resources);

}  // namespace td
