/*
 * Turns the command line into options, sets up the program around one scene and runs the frame
 * loop until something ends it. Setup goes from folders to settings, events, input, audio and
 * graphics, since later steps read what earlier ones publish. Each pass polls the window, steps
 * the scene, saves due screenshots and then tests the exit conditions, whose result becomes the
 * process's exit code. Other code joins in through the static hook lists, and stops the run by
 * recording a message with Fail. After the loop the shutdown hooks run before the settings are
 * saved.
 */
#include "engine/app.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <iostream>

#include <unistd.h>

#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/dispatcher.h"
#include "engine/files.h"
#include "engine/game_events.h"
#include "engine/gfx.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/render_frame.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/settings.h"

namespace td {
namespace fs = std::filesystem;

// The game fills these hooks from static initialisers in other files, which
// may run before this file's: construct them first (std::function has no
// constant initialisation, so a later default construction would wipe them).
#define TD_HOOK_FIRST __attribute__((init_priority(101)))
std::function<void(Scene&, Gfx&)> App::drawer TD_HOOK_FIRST;
std::vector<std::function<void(Scene&, const AppOptions&)>> App::onBeforeScene TD_HOOK_FIRST;
std::vector<std::function<void(Scene&, const AppOptions&)>> App::onSceneReady TD_HOOK_FIRST;
std::vector<std::function<void()>> App::onShutdown TD_HOOK_FIRST;
std::vector<std::function<bool()>> App::busy TD_HOOK_FIRST;
std::function<std::optional<std::string>(int)> App::solutionFor TD_HOOK_FIRST;
#undef TD_HOOK_FIRST

namespace {
// A copy of Main's options for the static accessors. Main goes on working with its own copy, so a
// later change that others must see, such as falling back to headless, has to be made in both.
AppOptions g_opt;
std::string g_fatal;

// Accepts a number only if it uses up the whole string and lies from 0 up to, but not including,
// 1e7: "12s" fails because parsing stops at the s. NaN and infinity fail the range test. The
// output is written even on failure.
bool ParseDouble(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == 0 && !s.empty() && out >= 0 && out < 1e7;
}

// The range is tested on the long, so the narrowing cannot lose digits, and a value too big for
// strtol comes back clamped and fails the same test. The output is untouched on failure.
bool ParseInt(const std::string& s, int& out) {
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (!end || *end != 0 || s.empty() || v < -1000000 || v > 1000000) return false;
    out = static_cast<int>(v);
    return true;
}

// The first variable that is set and not empty wins: with only XDG_DATA_HOME=/x the result is
// /x/trackdraw. With none of them, the folder is relative to the working directory.
fs::path DefaultDataDir() {
    if (const char* d = std::getenv("TRACKDRAW_DATA_DIR"); d && *d) return d;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "trackdraw";
    if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / ".local" / "share" / "trackdraw";
    return fs::path(".trackdraw");
}

// Counts from an arbitrary start and never runs backwards, so only differences between two
// readings mean anything.
double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

const AppOptions& App::Options() { return g_opt; }

// The second field of statm is the resident size in pages: 2500 pages of 4096 bytes give 2500 * 4
// = 10000. Returns -1 when the file cannot be read.
long App::ResidentKb() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    if (!(in >> pages >> resident)) return -1;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
fs::path App::DataDir() { return g_opt.dataDir; }
namespace {
bool g_fatalLogged = false;
}
// Only records the message; Main looks for it once the scene is ready and again after each step.
// The first failure is kept, since later ones are often its consequences. An empty message counts
// as no failure.
void App::Fail(const std::string& message, bool alreadyLogged) {
    if (!g_fatal.empty()) return;
    g_fatal = message;
    g_fatalLogged = alreadyLogged;
}

std::string App::Usage() {
    return "usage: trackdraw [options]\n"
           "  --headless              no window; virtual clock; silent audio\n"
           "  --data-dir DIR          where progress and logs live (else $TRACKDRAW_DATA_DIR,\n"
           "                          else ~/.local/share/trackdraw)\n"
           "  --resources DIR         content folder (default: next to the program)\n"
           "  --scene NAME            Game (default), AdTest, Sandbox\n"
           "  --stage N               start at level N (stores stage_key = N-1)\n"
           "  --input FILE            scripted pointer input (JSON steps)\n"
           "  --events FILE           game events as JSON lines ('-' = stdout)\n"
           "  --until finished|next|idle   exit 0 when reached\n"
           "  --max-seconds S         game-time limit; exit 3 when it runs out first\n"
           "  --screenshot FILE       PNG of the last frame\n"
           "  --screenshot-at S:FILE  PNG at game time S (repeatable)\n"
           "  --soak N                play N levels by replaying the recorded solutions\n"
           "  --open-url URL          app link given at start\n"
           "  --deferred-url URL      deferred app link\n"
           "  --size WxH              window size (default 540x960)\n"
           "  --help, --version\n";
}

// Stops at the first error with the options before it already stored, so the caller should drop
// opt on false. Repeating an option replaces its value, except --screenshot-at, which adds an
// entry.
bool App::ParseArgs(int argc, char** argv, AppOptions& opt, std::string& error) {
    // Moves i onto the value, so the loop does not read it as an option. The next argument is
    // taken whatever it looks like: "--input --headless" names a file called --headless.
    auto need = [&](int& i, const char* flag) -> const char* {
        if (i + 1 >= argc) {
            error = std::string(flag) + " needs a value";
            return nullptr;
        }
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = nullptr;
        if (a == "--headless") {
            opt.headless = true;
        } else if (a == "--help" || a == "-h") {
            opt.help = true;
        } else if (a == "--version") {
            opt.version = true;
        } else if (a == "--data-dir") {
            if (!(v = need(i, "--data-dir"))) return false;
            opt.dataDir = v;
        } else if (a == "--resources") {
            if (!(v = need(i, "--resources"))) return false;
            opt.resources = v;
        } else if (a == "--scene") {
            if (!(v = need(i, "--scene"))) return false;
            opt.scene = v;
            // Checked with the same "Scenes/" prefix that Main later loads with, so a bad name
            // ends as a usage error before any setup.
            if (!Resources::IsSafePath("Scenes/" + opt.scene)) {
                error = "--scene: not a scene name: " + opt.scene;
                return false;
            }
        } else if (a == "--stage") {
            if (!(v = need(i, "--stage"))) return false;
            int n = 0;
            if (!ParseInt(v, n) || n < 1) {
                error = std::string("--stage: expected a level number from 1, got \"") + v + "\"";
                return false;
            }
            opt.stage = n;
        } else if (a == "--input") {
            if (!(v = need(i, "--input"))) return false;
            opt.inputFile = v;
        } else if (a == "--events") {
            if (!(v = need(i, "--events"))) return false;
            opt.eventsFile = v;
        } else if (a == "--until") {
            if (!(v = need(i, "--until"))) return false;
            opt.until = v;
            if (opt.until != "finished" && opt.until != "next" && opt.until != "idle") {
                error = "--until: expected finished, next or idle, got \"" + opt.until + "\"";
                return false;
            }
        } else if (a == "--max-seconds") {
            if (!(v = need(i, "--max-seconds"))) return false;
            if (!ParseDouble(v, opt.maxSeconds)) {
                error = std::string("--max-seconds: expected seconds, got \"") + v + "\"";
                return false;
            }
        } else if (a == "--screenshot") {
            if (!(v = need(i, "--screenshot"))) return false;
            opt.screenshot = v;
        } else if (a == "--screenshot-at") {
            if (!(v = need(i, "--screenshot-at"))) return false;
            std::string s = v;
            // Splits at the first colon, so the file name may hold more of them: "2.5:a:b.png" is
            // time 2.5 and file "a:b.png". An empty time or an empty file name is refused.
            auto colon = s.find(':');
            double t = 0;
            if (colon == std::string::npos || !ParseDouble(s.substr(0, colon), t) || colon + 1 >= s.size()) {
                error = "--screenshot-at: expected SECONDS:FILE, got \"" + s + "\"";
                return false;
            }
            opt.screenshotsAt.emplace_back(t, s.substr(colon + 1));
        } else if (a == "--soak") {
            if (!(v = need(i, "--soak"))) return false;
            if (!ParseInt(v, opt.soak) || opt.soak < 1) {
                error = std::string("--soak: expected a level count, got \"") + v + "\"";
                return false;
            }
        } else if (a == "--open-url") {
            if (!(v = need(i, "--open-url"))) return false;
            opt.openUrl = v;
        } else if (a == "--deferred-url") {
            if (!(v = need(i, "--deferred-url"))) return false;
            opt.deferredUrl = v;
        } else if (a == "--size") {
            if (!(v = need(i, "--size"))) return false;
            int w = 0, h = 0;
            // Both numbers must be read and lie from 100 to 8000, so 540x960 passes and 50x960
            // does not.
            if (std::sscanf(v, "%dx%d", &w, &h) != 2 || w < 100 || h < 100 || w > 8000 || h > 8000) {
                error = std::string("--size: expected WxH, got \"") + v + "\"";
                return false;
            }
            opt.width = w;
            opt.height = h;
        } else {
            error = "unknown option \"" + a + "\" (see --help)";
            return false;
        }
    }
    return true;
}

int App::Main(int argc, char** argv) {
    AppOptions opt;
    std::string error;
    if (!ParseArgs(argc, argv, opt, error)) {
        std::cerr << "trackdraw: " << error << "\n";
        return kExitBad;
    }
    if (opt.help) {
        std::cout << Usage();
        return kExitOk;
    }
    if (opt.version) {
        std::cout << "trackdraw " << TD_VERSION << "\n";
        return kExitOk;
    }
    // Defaults are filled in here rather than while parsing, so that --help and --version return
    // without looking for or creating a folder.
    if (opt.dataDir.empty()) opt.dataDir = DefaultDataDir();
    if (opt.resources.empty()) opt.resources = Resources::DefaultRoot(argc > 0 ? argv[0] : nullptr);
    std::error_code ec;
    if (!fs::is_directory(opt.resources, ec)) {
        std::cerr << "trackdraw: resources folder not readable: " << opt.resources.string() << "\n";
        return kExitBad;
    }
    // A folder that already exists is no error. It has to exist before the settings file below it
    // is opened and saved.
    fs::create_directories(opt.dataDir, ec);
    if (ec) {
        std::cerr << "trackdraw: cannot create data dir " << opt.dataDir.string() << ": " << ec.message() << "\n";
        return kExitBad;
    }
    Resources::SetRoot(opt.resources);
    // Published after the defaults are in place and before the hooks run, since hooks ask
    // App::DataDir() for the final folder.
    g_opt = opt;

    Settings settings(opt.dataDir / "settings.json");
    Settings::SetCurrent(&settings);
    if (opt.stage) {
        // Levels are counted from 1 on the command line and from 0 in the settings: --stage 5
        // stores 4. Saved at once, so the choice lasts even if the run ends early.
        settings.SetInt("stage_key", *opt.stage - 1);
        settings.Save();
    }
    if (!GameEvents::Open(opt.eventsFile)) {
        std::cerr << "trackdraw: cannot write events file " << opt.eventsFile << "\n";
        return kExitBad;
    }

    if (opt.soak > 0) {
        if (!solutionFor) {
            std::cerr << "trackdraw: --soak is not available in this build\n";
            return kExitBad;
        }
        // Soak runs are always headless, and dropping --until leaves the level count, a failed
        // solution, lack of progress or --max-seconds to end them.
        opt.headless = true;
        g_opt.headless = true;
        opt.until.clear();
    }

    // Declared outside the scene's block because the scene keeps only a pointer to it.
    ScriptedInput script;
    if (!opt.inputFile.empty()) {
        std::string err;
        auto text = ReadFileText(opt.inputFile);
        if (!text) {
            std::cerr << "trackdraw: cannot read input script " << opt.inputFile << "\n";
            return kExitBad;
        }
        if (!script.Load(*text, err)) {
            std::cerr << "trackdraw: " << opt.inputFile << ": " << err << "\n";
            return kExitBad;
        }
    }

    if (!opt.headless) {
        // Has to be set before the audio system is built, because OpenAL Soft reads it when it
        // starts. A value from the user is kept; the null driver at the end lets the game run on a
        // machine without sound.
        if (!std::getenv("ALSOFT_DRIVERS")) setenv("ALSOFT_DRIVERS", "pulse,alsa,null", 0);
    }
    AudioSystem audio(opt.headless ? AudioBackend::Silent : AudioBackend::OpenAL);
    AudioSystem::SetCurrent(&audio);

    Gfx gfx;
    // A headless run opens graphics only when a picture was asked for, so the others need no
    // graphics at all.
    bool wantPictures = !opt.screenshot.empty() || !opt.screenshotsAt.empty();
    bool gfxOk = false;
    if (opt.headless) {
        if (wantPictures) gfxOk = gfx.OpenHeadless(opt.width, opt.height);
    } else {
        gfxOk = gfx.OpenWindow("Trackdraw", opt.width, opt.height);
        if (!gfxOk) {
            std::cerr << "trackdraw: no window could be opened; running headless\n";
            // Without a window the run goes on under the virtual clock. Both option copies change,
            // because the scene is set up from one and other code reads the other.
            opt.headless = true;
            g_opt.headless = true;
            if (wantPictures) gfxOk = gfx.OpenHeadless(opt.width, opt.height);
        }
    }
    if (gfxOk) {
        // The real output size can differ from the one asked for, for example on a high-density
        // display, so the screen takes it from the graphics when there are any.
        Vec2 sz = gfx.OutputSize();
        Screen::Set(static_cast<int>(sz.x), static_cast<int>(sz.y));
    } else {
        Screen::Set(opt.width, opt.height);
    }

    int rc = kExitOk;
    {
        // The inner block destroys the scene while the settings, audio and event output are still
        // in place for whatever its components do on the way out.
        Scene scene;
        scene.time().virtualClock = opt.headless;
        if (!opt.inputFile.empty()) scene.input().script = &script;
        std::string err;
        for (auto& f : onBeforeScene) f(scene, opt);
        if (!Resources::LoadScene("Scenes/" + opt.scene, scene, &err)) {
            if (!err.empty()) std::cerr << "trackdraw: " << err << "\n";
            rc = kExitBad;
        }
        for (auto& f : onSceneReady)
            if (rc == kExitOk) f(scene, opt);
        // Catches a Fail from the hooks or from components created during loading, before a first
        // frame is run.
        if (rc == kExitOk && !g_fatal.empty()) {
            if (!g_fatalLogged) std::cerr << "trackdraw: " << g_fatal << "\n";
            rc = kExitBad;
        }
        if (!drawer) drawer = [](Scene& sc, Gfx& g) { DrawScene(sc, g); };  // world, UI, overlay
        // Without graphics this does nothing, so the scene can call it in any mode.
        auto draw = [&] {
            if (!gfxOk) return;
            if (drawer) {
                drawer(scene, gfx);
            } else {
                gfx.Clear(Color{0.93f, 0.95f, 0.90f, 1});
            }
        };
        // Soak: each new level gets its recorded solution as the script.
        int soakDone = 0;
        // The event listener runs inside a step and cannot leave the loop itself, so it raises
        // this flag for the exit conditions to read.
        bool soakFailed = false;
        ScriptedInput soakScript;
        if (opt.soak > 0) {
            std::printf("soak: start rss_kb=%ld\n", ResidentKb());
            GameEvents::AddListener([&](const nlohmann::json& e) {
                const std::string name = e.value("event", "");
                if (name == "level_start") {
                    int stage = e.value("stage", 0);
                    auto text = solutionFor(stage);
                    std::string err;
                    if (!text || !soakScript.Load(*text, err)) {
                        std::fprintf(stderr, "trackdraw: soak: no usable solution for level %d %s\n", stage, err.c_str());
                        soakFailed = true;
                        return;
                    }
                    // Loading the next solution into the same object replaces the previous level's
                    // script; the pointer stays valid for the whole loop.
                    scene.input().script = &soakScript;
                } else if (name == "next_level") {
                    ++soakDone;
                    if (soakDone % 50 == 0) std::printf("soak: levels=%d rss_kb=%ld\n", soakDone, ResidentKb());
                }
            });
            // The first level was laid out before the listener existed.
            auto text = solutionFor(Settings::Current().GetInt("stage_key") + 1);
            std::string err;
            // stage_key counts from 0, so a stored 4 asks for level 5. A missing solution does not
            // end the run here; the progress limit in the loop does.
            if (text && soakScript.Load(*text, err)) scene.input().script = &soakScript;
        }
        bool sawFinished = false, sawNext = false;
        // The flags stay set once raised, so an event sent in the middle of a step is still seen
        // by the exit test after it.
        GameEvents::AddListener([&](const nlohmann::json& e) {
            const std::string name = e.value("event", "");
            sawFinished |= name == "level_finished";
            sawNext |= name == "next_level";
        });
        double soakLastProgress = 0;
        int soakLastDone = 0;
        // A working copy: entries are removed as their pictures are taken, and the loop ends up
        // with nothing left to compare.
        auto shotsAt = opt.screenshotsAt;
        // Game time at which the current idle stretch began; -1 means not idle.
        double idleSince = -1;
        PointerButtons buttons;
        // Read just before the loop, so the time spent loading does not turn into one huge first
        // step.
        double last = Now();
        bool quit = false;
        while (rc == kExitOk && !quit) {
            // Window events.
            if (!opt.headless) {
                buttons.BeginPoll(scene.input().pointer);
                SDL_Event ev;
                while (SDL_PollEvent(&ev)) {
                    switch (ev.type) {
                        case SDL_QUIT: quit = true; break;
                        case SDL_KEYDOWN:
                            if (ev.key.keysym.sym == SDLK_ESCAPE) quit = true;
                            if (ev.key.keysym.sym == SDLK_F11) gfx.ToggleFullscreen();
                            break;
                        case SDL_WINDOWEVENT:
                            if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                                Vec2 sz = gfx.OutputSize();
                                Screen::Set(static_cast<int>(sz.x), static_cast<int>(sz.y));
                            }
                            break;
                        case SDL_MOUSEMOTION:
                            // While a script drives the pointer the real mouse is ignored;
                            // otherwise a nudge during a scripted run would change its outcome.
                            if (!scene.input().script) {
                                scene.input().pointer.position = gfx.WindowToPixel({float(ev.motion.x), float(ev.motion.y)});
                                scene.input().pointer.present = true;
                            }
                            break;
                        case SDL_MOUSEBUTTONDOWN:
                        case SDL_MOUSEBUTTONUP:
                            if (!scene.input().script && ev.button.button == SDL_BUTTON_LEFT) {
                                auto& ptr = scene.input().pointer;
                                ptr.position = gfx.WindowToPixel({float(ev.button.x), float(ev.button.y)});
                                ptr.present = true;
                                buttons.OnButton(ptr, ev.type == SDL_MOUSEBUTTONDOWN);
                            }
                            break;
                        case SDL_WINDOWEVENT_LEAVE: scene.input().pointer.present = false; break;
                        default: break;
                    }
                }
                // Leaves before another step is made; rc is still kExitOk, so closing the window
                // counts as a normal end.
                if (quit) break;
            }
            double now = Now();
            double dt = now - last;
            last = now;
            // Headless sound advances by the fixed virtual step, so its timing follows game time
            // and not the speed of the machine.
            audio.Update(opt.headless ? Time::kVirtualStep : dt);
            // Drawing happens inside the step, before the new time can be read here, so the test
            // looks one step ahead. If the step were 0.02, a shot at 2.0 would be drawn from time
            // 1.99, as 2.01 has passed it.
            bool shotDue = false;
            for (auto& s : shotsAt)
                if (scene.time().time + Time::kVirtualStep >= s.first) shotDue = true;
            scene.wantDraw = !opt.headless || shotDue || (!opt.screenshot.empty());
            scene.onDraw = draw;
            scene.Step(dt);
            if (!opt.headless && gfxOk) gfx.Present();
            // erase returns the next entry, so the iterator moves on only in the other branch.
            // Each entry gets one attempt; without graphics it stays in the list.
            for (auto it = shotsAt.begin(); it != shotsAt.end();) {
                if (scene.time().time >= it->first && gfxOk) {
                    gfx.SaveScreenshot(it->second);
                    it = shotsAt.erase(it);
                } else {
                    ++it;
                }
            }
            if (!g_fatal.empty()) {
                if (!g_fatalLogged) std::cerr << "trackdraw: " << g_fatal << "\n";
                rc = kExitBad;
                break;
            }
            // Exit conditions.
            if (opt.soak > 0) {
                // Remembers the game time of the last finished level, which the 120-second limit
                // below measures from.
                if (soakDone != soakLastDone) {
                    soakLastDone = soakDone;
                    soakLastProgress = scene.time().time;
                }
                if (soakFailed) {
                    rc = kExitBad;
                    break;
                }
                if (soakDone >= opt.soak) {
                    std::printf("soak: end levels=%d rss_kb=%ld\n", soakDone, ResidentKb());
                    break;
                }
                // A level whose solution no longer works would spin for ever.
                if (scene.time().time - soakLastProgress > 120) {
                    // Counts levels within this run, not stage numbers: with 7 finished it reports
                    // level 8 whatever --stage was.
                    std::fprintf(stderr, "trackdraw: soak: level %d made no progress\n", soakDone + 1);
                    rc = kExitTimeout;
                    break;
                }
            }
            if (!opt.until.empty()) {
                bool reached = false;
                if (opt.until == "idle") {
                    bool isBusy = false;
                    // The |= form calls every hook even after one has said it is busy, so a hook
                    // may rely on being asked each frame.
                    for (auto& b : busy) isBusy |= b();
                    bool scriptDone = !scene.input().script || script.Done();
                    if (scriptDone && !isBusy) {
                        // Idle has to last 0.25 seconds of game time without a break: idle from
                        // 3.0 is reached at 3.25, but a busy frame at 3.1 starts the count again.
                        // This bridges short gaps between two pieces of work.
                        if (idleSince < 0) idleSince = scene.time().time;
                        reached = scene.time().time - idleSince >= 0.25;
                    } else {
                        idleSince = -1;
                    }
                } else {
                    reached = opt.until == "finished" ? sawFinished : sawNext;
                }
                if (reached) break;
            }
            if (opt.maxSeconds > 0 && scene.time().time >= opt.maxSeconds) {
                // Running out of time is a failure only if --until named a goal; otherwise it is
                // simply the planned length. The goal is tested first, so reaching it on the last
                // frame still counts as success.
                if (!opt.until.empty()) rc = kExitTimeout;
                break;
            }
        }
        if (!opt.screenshot.empty() && gfxOk) {
            // Draws the final state once more for a headless run; a window still has the picture
            // of its last step.
            if (opt.headless) {
                scene.wantDraw = true;
                draw();
            }
            if (!gfx.SaveScreenshot(opt.screenshot)) Log::Error("screenshot: cannot write " + opt.screenshot);
        }
        // The shutdown hooks wait (briefly) for background work in flight,
        // so what it stores is in the one save that follows.
        for (auto& f : onShutdown) f();
        settings.Save();
    }
    // The listeners refer to variables of this run, so they must not stay registered once it is
    // over.
    GameEvents::ClearListeners();
    GameEvents::Close();
    // The audio system and the settings are locals of Main, so the global pointers are cleared
    // before the objects go away.
    AudioSystem::SetCurrent(nullptr);
    Settings::SetCurrent(nullptr);
    return rc;
}

}  // namespace td
