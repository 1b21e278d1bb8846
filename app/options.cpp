/*
 * Turns the command line into a ProgramOptions in one pass from left to right, stopping at the
 * first bad flag with a message in error. Each value is checked as it is read, with small parsers
 * that refuse trailing text and numbers out of range. Rules that involve two flags are left to
 * main, since flags may come in either order. A repeated flag replaces its earlier value, except
 * --screenshot-at, which adds to a list.
 */
#include "options.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/log.h"
#include "files/resources.h"

namespace td {
namespace {

// Accepts a whole string from 0 up to but not including 1e7. strtod must stop at the terminator,
// so "12s" fails; an empty string would pass that test and is refused by itself. NaN fails the
// comparisons and infinity the upper bound. `out` is written even when the result is false.
bool ParseDouble(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == 0 && !s.empty() && out >= 0 && out < 1e7;
}

// A picture goes into a folder that is already there: a typo must not
// create folders.
bool FolderExists(const std::string& file) {
    // A bare file name such as "a.png" has an empty parent, which means the current folder. The
    // error_code form makes an unreadable path a plain false instead of an exception.
    const std::filesystem::path dir = std::filesystem::path(file).parent_path();
    std::error_code ec;
    return dir.empty() || std::filesystem::is_directory(dir, ec);
}

bool ParseInt(const std::string& s, int& out) {
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // The range is checked on the long, before the cast to int. A number too long for strtol comes
    // back as the largest or smallest long, which this also refuses. `out` is left alone on
    // failure.
    if (!end || *end != 0 || s.empty() || v < -1000000 || v > 1000000) return false;
    out = static_cast<int>(v);
    return true;
}

// "540x960": digits only on both sides (no sign, no trailing text, no
// wrap-around of a long number), each side 100..8000.
bool ParseSize(const std::string& s, int& w, int& h) {
    const size_t x = s.find('x');
    if (x == std::string::npos) return false;
    auto side = [](const std::string& t, int& out) {
        // At most five digits keeps stoi from overflowing and throwing; "99999" gets through here
        // and fails the range below.
        if (t.empty() || t.size() > 5 || t.find_first_not_of("0123456789") != std::string::npos) return false;
        out = std::stoi(t);
        return out >= 100 && out <= 8000;
    };
    // Only the first x splits, so "540x960x2" leaves "960x2" for the height, which is not all
    // digits and fails.
    return side(s.substr(0, x), w) && side(s.substr(x + 1), h);
}

}  // namespace

static bool ParseArgsRaw(int argc, char** argv, ProgramOptions& opt, std::string& error);

// The defaults named here are plain text: the scene and the window size repeat the initial values
// in ProgramOptions and have to be changed together with them.
std::string Usage() {
    return "usage: trackdraw [options]\n"
           "  --headless              no window; virtual clock; silent audio\n"
           "  --data-dir DIR          where progress and logs live (else\n"
           "                          $TRACKDRAW_DATA_DIR, else ~/.local/share/trackdraw)\n"
           "  --resources DIR         content folder (else $TRACKDRAW_RESOURCES, else next\n"
           "                          to the program)\n"
           "  --scene NAME            Game (default), AdTest, Sandbox\n"
           "  --stage N               start at level N (stores stage_key = N-1)\n"
           "  --input FILE            scripted pointer input (JSON steps)\n"
           "  --events FILE           game events as JSON lines ('-' = stdout)\n"
           "  --until finished|next|idle   exit 0 when reached\n"
           "  --max-seconds S         game-time limit; exit 3 when it runs out first\n"
           "  --screenshot FILE       PNG of the last frame\n"
           "  --screenshot-at S:FILE  PNG at game time S (repeatable)\n"
           "  --draw-every-frame      headless: draw the frames no picture needs too\n"
           "                          (measuring)\n"
           "  --soak N                play N levels by replaying the recorded solutions\n"
           "  --solutions DIR         recorded solutions for --soak (default: beside the\n"
           "                          resources)\n"
           "  --open-url URL          app link given at start\n"
           "  --deferred-url URL      deferred app link\n"
           "  --size WxH              window size (default 540x960)\n"
           "  --print-daily DATE      print the daily board of DATE (YYYY-MM-DD) as one\n"
           "                          line and exit; --days N: N dates from it\n"
           "  --help, --version\n";
}

// On failure opt may already hold the flags read before the bad one, so the caller must not use
// it.
bool ParseArgs(int argc, char** argv, ProgramOptions& opt, std::string& error) {
    if (!ParseArgsRaw(argc, argv, opt, error)) {
        error = LogSafe(error);  // values are echoed: a line break or escape must not reach the terminal
        return false;
    }
    return true;
}

static bool ParseArgsRaw(int argc, char** argv, ProgramOptions& opt, std::string& error) {
    // Moves the caller's index onto the value, so the loop's own ++i then steps to the next flag.
    // Whatever follows is taken as the value, even if it looks like a flag: "--until --soak" makes
    // "--soak" the value, which the check on --until then refuses.
    auto need = [&](int& i, const char* flag) -> const char* {
        if (i + 1 >= argc) {
            error = std::string(flag) + " needs a value";
            return nullptr;
        }
        return argv[++i];
    };
    // A path flag given "" would quietly mean its default.
    auto needPath = [&](int& i, const char* flag) -> const char* {
        const char* v = need(i, flag);
        // A null from need passes straight through, keeping the message it has already set.
        if (v && !*v) {
            error = std::string(flag) + ": expected a path, got an empty value";
            return nullptr;
        }
        return v;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = nullptr;
        if (a == "--headless") {
            opt.headless = true;
        } else if (a == "--help" || a == "-h") {
            // Parsing goes on after --help and --version, so a bad flag later on the line still
            // gives an error instead of the help text.
            opt.help = true;
        } else if (a == "--version") {
            opt.version = true;
        } else if (a == "--data-dir") {
            if (!(v = needPath(i, "--data-dir"))) return false;
            opt.dataDir = v;
        } else if (a == "--resources") {
            if (!(v = needPath(i, "--resources"))) return false;
            opt.resources = v;
        } else if (a == "--scene") {
            if (!(v = need(i, "--scene"))) return false;
            opt.scene = v;
            // The name is tested with the same "Scenes/" prefix that main puts before it to load
            // the scene.
            if (opt.scene.empty() || !Resources::IsSafePath("Scenes/" + opt.scene)) {
                error = "--scene: not a scene name: " + opt.scene;
                return false;
            }
        } else if (a == "--stage") {
            if (!(v = need(i, "--stage"))) return false;
            int n = 0;
            // Levels count from 1 here, while main stores N - 1: --stage 1 stores 0.
            if (!ParseInt(v, n) || n < 1) {
                error = std::string("--stage: expected a level number from 1, got \"") + v + "\"";
                return false;
            }
            opt.stage = n;
        } else if (a == "--input") {
            if (!(v = needPath(i, "--input"))) return false;
            opt.inputFile = v;
        } else if (a == "--events") {
            if (!(v = needPath(i, "--events"))) return false;
            opt.eventsFile = v;
        } else if (a == "--until") {
            if (!(v = need(i, "--until"))) return false;
            opt.until = v;
            // RunGoal relies on this check, as it treats the last of the three words as the
            // remaining case.
            if (opt.until != "finished" && opt.until != "next" && opt.until != "idle") {
                error = "--until: expected finished, next or idle, got \"" + opt.until + "\"";
                return false;
            }
        } else if (a == "--max-seconds") {
            if (!(v = need(i, "--max-seconds"))) return false;
            // ParseDouble allows 0, but 0 is the initial value and main reads it as no limit
            // given.
            if (!ParseDouble(v, opt.maxSeconds) || !(opt.maxSeconds > 0)) {
                error = std::string("--max-seconds: expected seconds above 0, got \"") + v + "\"";
                return false;
            }
        } else if (a == "--screenshot") {
            if (!(v = needPath(i, "--screenshot"))) return false;
            opt.screenshot = v;
            if (!FolderExists(opt.screenshot)) {
                error = "--screenshot: no folder for " + opt.screenshot;
                return false;
            }
        } else if (a == "--screenshot-at") {
            if (!(v = need(i, "--screenshot-at"))) return false;
            std::string s = v;
            // The first colon splits, so the file name may hold more of them: "2.5:out/a:b.png" is
            // time 2.5 and file "out/a:b.png".
            auto colon = s.find(':');
            double t = 0;
            // The npos test has to come first, because npos + 1 wraps to 0 and would look like a
            // valid start of the file name. A time of 0 is allowed, an empty file name is not.
            if (colon == std::string::npos || !ParseDouble(s.substr(0, colon), t) || colon + 1 >= s.size()) {
                error = "--screenshot-at: expected SECONDS:FILE, got \"" + s + "\"";
                return false;
            }
            if (!FolderExists(s.substr(colon + 1))) {
                error = "--screenshot-at: no folder for " + s.substr(colon + 1);
                return false;
            }
            // Kept in the order given, not sorted by time.
            opt.screenshotsAt.emplace_back(t, s.substr(colon + 1));
        } else if (a == "--draw-every-frame") {
            opt.drawEveryFrame = true;
        } else if (a == "--soak") {
            if (!(v = need(i, "--soak"))) return false;
            // 0 is refused because it stands for no soak in the rest of the program.
            if (!ParseInt(v, opt.soak) || opt.soak < 1) {
                error = std::string("--soak: expected a level count, got \"") + v + "\"";
                return false;
            }
        } else if (a == "--solutions") {
            if (!(v = needPath(i, "--solutions"))) return false;
            opt.solutions = v;
        } else if (a == "--open-url") {
            if (!(v = need(i, "--open-url"))) return false;
            opt.openUrl = v;
        } else if (a == "--deferred-url") {
            if (!(v = need(i, "--deferred-url"))) return false;
            opt.deferredUrl = v;
        } else if (a == "--print-daily") {
            if (!(v = need(i, "--print-daily"))) return false;
            // Stored as text only; whether it is a real date is found out in PrintDaily.
            opt.printDaily = v;
        } else if (a == "--days") {
            if (!(v = need(i, "--days"))) return false;
            if (!ParseInt(v, opt.days) || opt.days < 1 || opt.days > 366) {
                error = std::string("--days: expected a number from 1 to 366, got \"") + v + "\"";
                return false;
            }
        } else if (a == "--size") {
            if (!(v = need(i, "--size"))) return false;
            // Parsed into locals, so the default size stays whole unless both sides are good.
            int w = 0, h = 0;
            if (!ParseSize(v, w, h)) {
                error = std::string("--size: expected WxH with each from 100 to 8000, got \"") + v + "\"";
                return false;
            }
            opt.width = w;
            opt.height = h;
            // A flag of its own, since --size 540x960 could not be told from the default by its
            // numbers.
            opt.sizeGiven = true;
        } else {
            // Arguments without a dash end up here too, as the program takes no bare file names.
            error = "unknown option \"" + a + "\" (see --help)";
            return false;
        }
    }
    return true;
}

}  // namespace td
