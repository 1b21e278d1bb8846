/*
 * Gives all callers one shared game state.
 */
#include "level/game_state.h"

namespace td {

// Built on the first call, then reused.
GameState& GameState::Instance() {
    static GameState instance;
    return instance;
}

}  // namespace td
