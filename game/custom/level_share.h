#pragma once
// Boards players pass around: the ".trackdraw" file (a version field and a
// list of levels in the level file's own form) and the checks a board must
// pass before the game keeps it — the level file's reader and content
// checks, stations apart from each other, and an answer from the solver.
// A file is taken whole or not at all.
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "level/level.h"
#include "level/level_content.h"
#include "solver/board.h"

namespace td::custom {

inline constexpr int kShareVersion = 1;
inline constexpr size_t kMaxSharedLevels = 200;
inline constexpr int kMaxShareDepth = 16;  // arrays and objects inside each other

// What a board is checked against: the obstacle outlines and sizes the
// game's templates give, which templates exist, and how long the solver may
// search (bounded by steps, so the verdict is the same on every machine).
struct BoardRules {
    solver::ObstacleShapes shapes;
    solver::Sizes sizes;
    TemplateExists exists;
    long maxNodes = 3'000'000;
    // Set from another thread to stop a check early.
    const std::atomic<bool>* cancel = nullptr;
};

// Reads the outlines of every obstacle template under the resources root
// (needs a current scene). False with `error` when one cannot be read.
bool LoadBoardRules(BoardRules& rules, std::string* error);

struct BoardVerdict {
    std::string problem;  // "" when the board may be kept
    int corners = 0;      // fewest corners of the answer found
    double difficulty = 0;
    double clearance = 0;
    bool ok() const { return problem.empty(); }
};

// Everything short of the solver: content the game refuses, positions off
// the board, stations or stops on top of each other.
std::string StaticProblem(const Level& level, const BoardRules& rules);
// StaticProblem, then the solver's answer.
BoardVerdict CheckBoard(const Level& level, const BoardRules& rules);

struct ShareRead {
    std::vector<Level> levels;
    std::string error;  // "<file>: <where>: <what>"
    bool ok() const { return error.empty(); }
};

// Parses and checks a ".trackdraw" file; on any fault `levels` is empty.
ShareRead ReadShared(std::string_view text, std::string_view fileName, const BoardRules& rules);
// The envelope and the level records alone (no board checks): for tools that
// judge the boards themselves.
ShareRead ReadSharedEnvelope(std::string_view text, std::string_view fileName);
// True when `text` looks like a ".trackdraw" file rather than a level file.
bool LooksShared(std::string_view text);
std::string WriteShared(const std::vector<Level>& levels);

}  // namespace td::custom
