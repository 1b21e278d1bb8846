#pragma once
// The program shell: flags, data dir, resources, the frame loop (window or
// headless), scripted input, the event stream, screenshots and exit codes.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace td {

class Scene;
class Gfx;

struct AppOptions {
    bool headless = false;
    std::filesystem::path dataDir;
    std::filesystem::path resources;
    std::string scene = "Game";
    std::optional<int> stage;
    std::string inputFile;
    std::string eventsFile;
    std::string until;  // finished | next | idle
    double maxSeconds = 0;
    std::string screenshot;
    std::vector<std::pair<double, std::string>> screenshotsAt;
    int soak = 0;
    std::string openUrl, deferredUrl;
    bool help = false, version = false;
    int width = 540, height = 960;
};

class App {
public:
    // Exit codes: 0 done, 2 bad arguments or content, 3 time ran out.
    static constexpr int kExitOk = 0, kExitBad = 2, kExitTimeout = 3;

    // Parses argv; returns false with `error` set on a bad flag.
    static bool ParseArgs(int argc, char** argv, AppOptions& opt, std::string& error);
    static std::string Usage();
    static int Main(int argc, char** argv);

    // Hooks set by the game and presentation layers at start-up.
    // Draws one frame of `scene` (world, UI, overlays).
    static std::function<void(Scene&, Gfx&)> drawer;
    // Called once the (still empty) scene exists, before the scene file loads.
    static std::vector<std::function<void(Scene&, const AppOptions&)>> onBeforeScene;
    // Called after the settings, resources and scene exist, before the first frame.
    static std::vector<std::function<void(Scene&, const AppOptions&)>> onSceneReady;
    // Called at exit, before the final save: the place to wait for
    // background work in flight (at most 2 s of real time).
    static std::vector<std::function<void()>> onShutdown;
    // True while the game is busy (trains moving, panels animating): --until idle waits.
    static std::vector<std::function<bool()>> busy;
    // The recorded solution (an input script) of a 1-based level number, for
    // --soak (the game provides it).
    static std::function<std::optional<std::string>(int stage)> solutionFor;
    // Resident memory of this process in kilobytes.
    static long ResidentKb();
    // Fatal content error reported by a component during start-up (exit 2).
    // `alreadyLogged`: the message went to the log already, so the exit
    // prints nothing more (one line per fault).
    static void Fail(const std::string& message, bool alreadyLogged = false);
    static const AppOptions& Options();
    static std::filesystem::path DataDir();
};

}  // namespace td
