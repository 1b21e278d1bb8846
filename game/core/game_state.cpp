/*
 * The setters here change one field and then push the recomputed product into the game clock, so
 * the stored state and the clock's scale stay in step.
 */
#include "core/game_state.h"

#include "scene/context.h"
#include "scene/time.h"

namespace td {

GameState& GameState::Instance() { return Context::Current().Get<GameState>(); }

float GameState::TimeScale() const {
    if (paused_) return 0.f;
    return speedSetting_ * (fastForward_ ? kFastForward : 1.f);
}

void GameState::ApplyTimeScale() const { GameTime().timeScale = TimeScale(); }

void GameState::SetPaused(Hold reason, bool on) {
    const int bit = static_cast<int>(reason);
    // Reasons are independent bits: with Ad (1) and Menu (2) both held the value is 3, and
    // releasing Ad leaves 2, so time still stands.
    paused_ = on ? (paused_ | bit) : (paused_ & ~bit);
    ApplyTimeScale();
}

void GameState::ResetClock() {
    paused_ = 0;
    fastForward_ = false;
    speedSetting_ = 1.f;
    ApplyTimeScale();
}

void GameState::SetSpeedSetting(float speed) {
    speedSetting_ = speed > 0 ? speed : 1.f;
    ApplyTimeScale();
}

void GameState::SetFastForward(bool on) {
    fastForward_ = on;
    ApplyTimeScale();
}

}  // namespace td
