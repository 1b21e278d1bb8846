#include "scene/app.h"

#include <chrono>
#include <fstream>
#include <iostream>

#include <unistd.h>

#include <csignal>

#include "audio/audio.h"
#include "base/log.h"
#include "draw/render_frame.h"
#include "platform/frontend.h"
#include "scene/scene.h"

namespace td {
namespace {
std::string g_fatal;
bool g_fatalLogged = false;
bool g_fatalPrinted = false;

// How long a window at rest sleeps between frames when no event comes.
constexpr double kRestWait = 0.1;

volatile std::sig_atomic_t g_stopSignal = 0;
extern "C" void OnStopSignal(int sig) { g_stopSignal = sig; }

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

long App::ResidentKb() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    if (!(in >> pages >> resident)) return -1;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void App::StopOnSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

void App::Fail(const std::string& message, bool alreadyLogged) {
    if (!g_fatal.empty()) return;
    g_fatal = message;
    g_fatalLogged = alreadyLogged;
}

bool App::Failed(bool print) {
    if (g_fatal.empty()) return false;
    if (print && !g_fatalLogged && !g_fatalPrinted) {
        std::cerr << "trackdraw: " << g_fatal << "\n";
        g_fatalPrinted = true;
    }
    return true;
}

int App::Main(Scene& scene, Frontend& frontend, AudioSystem& audio, const LoopOptions& opt, LoopGoal* goal) {
    const bool headless = frontend.Headless();
    Gfx& gfx = frontend.gfx();
    // A window at rest draws nothing: a frame whose picture would be the one
    // on screen is skipped, and after two such frames the loop sleeps until
    // an event or kRestWait (timers and background work still get frames).
    // Headless runs keep their virtual clock and draw as asked.
    const bool rests = !headless;
    std::uint64_t onScreen = 0;
    bool drew = false;
    int restFrames = 0;
    auto draw = [&] {
        if (!frontend.CanDraw()) return;
        if (rests) {
            const bool redraw = frontend.TakeRedraw();
            const std::uint64_t digest = FrameDigest(scene, gfx);
            if (digest != 0 && digest == onScreen && !redraw) return;
            onScreen = digest;
        }
        DrawScene(scene, gfx);
        drew = true;
    };
    auto shotsAt = opt.screenshotsAt;
    bool shotFailed = false;  // said once by the picture writer; no success at exit
    int rc = Failed() ? kExitBad : kExitOk;
    double last = Now();
    // One frame; false ends the loop. The frontend decides who calls it (a
    // loop here, the browser's animation frames there).
    auto frame = [&]() -> bool {
        if (rc != kExitOk) return false;
        if (g_stopSignal) {
            Log::Info(std::string("stopped by ") + (g_stopSignal == SIGINT ? "SIGINT" : "SIGTERM") +
                      "; saving and exiting");
            return false;
        }
        if (!frontend.Poll(scene.input())) return false;
        double now = Now();
        double dt = now - last;
        last = now;
        audio.Update(headless ? Time::kVirtualStep : dt);
        bool shotDue = false;
        for (auto& s : shotsAt)
            if (scene.time().unscaledTime + Time::kVirtualStep >= s.first) shotDue = true;
        // The debug overlay keeps state from frame to frame, so it is drawn on every one.
        scene.wantDraw = !headless || shotDue || opt.drawEveryFrame || ImGuiOverlay().HasSubscribers();
        scene.onDraw = draw;
        if (shotDue) onScreen = 0;  // a picture is taken from a frame drawn now
        drew = false;
        scene.Step(dt);
        if (!rests || drew) frontend.Present();
        if (rests) {
            restFrames = drew ? 0 : restFrames + 1;
            if (restFrames >= 2) frontend.WaitForEvent(kRestWait);
        }
        for (auto it = shotsAt.begin(); it != shotsAt.end();) {
            if (scene.time().unscaledTime >= it->first && frontend.CanDraw()) {
                if (!gfx.SaveScreenshot(it->second)) shotFailed = true;
                it = shotsAt.erase(it);
            } else {
                ++it;
            }
        }
        if (Failed()) {
            rc = kExitBad;
            return false;
        }
        if (goal)
            if (auto code = goal->AfterFrame(scene)) {
                rc = *code;
                return false;
            }
        if (opt.maxSeconds > 0 && scene.time().unscaledTime >= opt.maxSeconds) {
            rc = goal ? goal->TimeLimitCode() : kExitOk;
            return false;
        }
        return true;
    };
    frontend.Run(frame);
    if (!opt.screenshot.empty() && frontend.CanDraw()) {
        if (headless) scene.wantDraw = true;
        if (headless || !drew) {
            onScreen = 0;
            draw();
        }
        if (!gfx.SaveScreenshot(opt.screenshot)) shotFailed = true;
    }
    if (shotFailed && rc == kExitOk) rc = kExitBad;
    return rc;
}

}  // namespace td
