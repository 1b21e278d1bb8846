/*
 * Works out the program's folders by trying sources in order: a flag where the function takes one,
 * then the environment where it has a variable, then a place derived from the running program or
 * the home folder. The last choice is returned untested, so a result need not exist.
 */
#include "files/locations.h"

#include <cstdlib>

namespace td {
namespace fs = std::filesystem;
namespace {
const char* Env(const char* name) {
    const char* v = std::getenv(name);
    // A variable set to an empty string counts as unset.
    return v && *v ? v : nullptr;
}
}  // namespace

fs::path ProgramDir(const char* argv0) {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // argv0 serves only when the /proc link cannot be read.
    if (ec && argv0) exe = fs::absolute(argv0, ec);
    return exe.parent_path();
}

fs::path DataDir(const fs::path& flag) {
    if (!flag.empty()) return flag;
    if (const char* d = Env("TRACKDRAW_DATA_DIR")) return d;
    if (const char* x = Env("XDG_DATA_HOME"); x && fs::path(x).is_absolute()) return fs::path(x) / "trackdraw";
    if (const char* h = Env("HOME")) return fs::path(h) / ".local" / "share" / "trackdraw";
    return {};
}

fs::path ResourcesDir(const fs::path& flag, const char* argv0) {
    if (!flag.empty()) return flag;
    if (const char* r = Env("TRACKDRAW_RESOURCES")) return r;
    std::error_code ec;
    const fs::path dir = ProgramDir(argv0);
    if (fs::is_directory(dir / "resources", ec)) return dir / "resources";
    // A program in /usr/bin gets /usr/share/trackdraw.
    return dir.parent_path() / "share" / "trackdraw";
}

fs::path InstalledContentDir(const char* argv0) { return ProgramDir(argv0).parent_path() / "share" / "trackdraw"; }

fs::path LocaleDir(const char* argv0) {
    std::error_code ec;
    const fs::path dir = ProgramDir(argv0);
    if (fs::is_directory(dir / "locale", ec)) return dir / "locale";
    return dir.parent_path() / "share" / "locale";
}

fs::path SolutionsDir(const fs::path& flag, const fs::path& resources) {
    if (!flag.empty()) return flag;
    if (const char* s = Env("TRACKDRAW_SOLUTIONS")) return s;
    std::error_code ec;
    if (fs::is_directory(resources / "solutions", ec)) return resources / "solutions";
    // A trailing separator leaves no filename, so it is stripped first: "/a/resources" and
    // "/a/resources/" both give "/a/solutions".
    fs::path r = resources.has_filename() ? resources : resources.parent_path();
    return r.parent_path() / "solutions";
}

}  // namespace td
