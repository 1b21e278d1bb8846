#pragma once
// Replaying the recorded solution of every level headless (the dynamic half
// of `trackdraw-levels check`).
#include <filesystem>
#include <vector>

#include "level/level.h"
#include "level/load_level.h"

namespace td::levels {

struct ReplayOutcome {
    bool available = false;  // false: no replayer built in, nothing was run
    std::vector<LevelProblem> problems;
};

// Plays <solutions>/level<N>.json against level N of `levels` and reports
// each level whose run does not finish. Returns available = false until a
// replayer exists; the caller must then say so, never count it as a pass.
ReplayOutcome ReplaySolutions(const std::vector<Level>& levels, const std::filesystem::path& resources,
                              const std::filesystem::path& solutions);

}  // namespace td::levels
