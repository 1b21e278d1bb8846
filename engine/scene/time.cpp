/*
 * Turns a frame's duration into scaled game time and hands out the current scene's clock.
 */
#include "scene/time.h"

#include "scene/scene.h"

namespace td {

void Time::Advance(double realDt) {
    double dt = virtualClock ? kVirtualStep : realDt;
    if (dt < 0) dt = 0;
    // A stalled window (dragging, breakpoint) must not teleport trains.
    if (!virtualClock && dt > 0.1) dt = 0.1;
    // A 2 s stall at timeScale 0.5 gives 0.1 here and deltaTime 0.05.
    unscaledDeltaTime = dt;
    deltaTime = dt * timeScale;
    unscaledTime += dt;
    time += deltaTime;
    realtimeSinceStartup += virtualClock ? kVirtualStep : realDt;
    ++frameCount;
}

Time& GameTime() {
    static Time fallback;
    Scene* s = Scene::Current();
    return s ? s->time() : fallback;
}

}  // namespace td
