#pragma once
// Frame clock. In headless runs every clock the game reads is virtual
// (exactly 1/60 s per frame) so runs are reproducible.
#include <cstdint>

namespace td {

struct Time {
    double time = 0;  // scaled game time since start
    double unscaledTime = 0;
    double deltaTime = 0;  // scaled
    double unscaledDeltaTime = 0;
    double realtimeSinceStartup = 0;  // virtual in headless runs
    std::int64_t frameCount = 0;
    float timeScale = 1;
    bool virtualClock = true;

    static constexpr double kVirtualStep = 1.0 / 60.0;
    // Advances by one frame of `realDt` seconds (ignored on the virtual clock).
    void Advance(double realDt);
};

// The running scene's clock (a static fallback when no scene runs).
Time& GameTime();

}  // namespace td
