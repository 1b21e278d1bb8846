#pragma once
// Start and end of each level, with the real time spent on it.
#include <cstdint>

namespace td {

class GameAnalytics {
public:
    GameAnalytics() = delete;

    // Real seconds since start-up at which the current level began.
    static float start_time;

    static void GameStart(std::int32_t stage);
    static void GameFinish(std::int32_t stage);
};

}  // namespace td
