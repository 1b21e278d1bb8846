#pragma once
// The frame loop: poll the frontend, step the scene, show or capture the
// frame, until the program's goal is met, the time limit runs out, the
// player quits or start-up content fails. Everything the program is made
// of is set up by its main() before the loop starts.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace td {

class AudioSystem;
class Frontend;
class Scene;

struct LoopOptions {
    double maxSeconds = 0;                                      // game time; 0 = no limit
    std::string screenshot;                                     // PNG of the last frame
    std::vector<std::pair<double, std::string>> screenshotsAt;  // game time, file
    // Headless runs draw only the frames a picture is taken of, unless this
    // is set (to measure drawing); a window draws every frame.
    bool drawEveryFrame = false;
};

// What the program adds to the loop: when it has reached its goal.
class LoopGoal {
public:
    virtual ~LoopGoal() = default;
    // After each frame: an exit code ends the loop.
    virtual std::optional<int> AfterFrame(Scene& scene) = 0;
    // The exit code when the time limit runs out first.
    virtual int TimeLimitCode() const = 0;
};

class App {
public:
    // Exit codes: 0 done, 2 bad arguments or content, 3 time ran out.
    static constexpr int kExitOk = 0, kExitBad = 2, kExitTimeout = 3;

    // Runs frames of `scene` until done; returns the exit code.
    static int Main(Scene& scene, Frontend& frontend, AudioSystem& audio, const LoopOptions& opt, LoopGoal* goal);

    // Fatal content error reported by a component during start-up (exit 2).
    // `alreadyLogged`: the message went to the log already, so the exit
    // prints nothing more (one line per fault).
    static void Fail(const std::string& message, bool alreadyLogged = false);
    // True once Fail was called; prints the message unless it was logged.
    static bool Failed(bool print = true);
    // SIGINT and SIGTERM end the loop after the frame in flight, so the
    // program saves and exits 0 as when the window is closed.
    static void StopOnSignals();
    // Resident memory of this process in kilobytes.
    static long ResidentKb();
};

}  // namespace td
