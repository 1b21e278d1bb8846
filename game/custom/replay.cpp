/*
 * Turns the roads of a finished board into scripted input by presenting them as a solver's
 * solution. The level is rebuilt as a solver board, each of its paths gets a list of corners, and
 * the solver's own script writer makes the text.
 */
#include "custom/replay.h"

#include "solver/board.h"
#include "solver/script.h"
#include "solver/solver.h"

namespace td::custom {

std::string WinningMoves(const Level& level, const std::vector<std::pair<int, std::vector<Vec3>>>& roads) {
    solver::ObstacleShapes shapes;
    solver::Sizes sizes;
    solver::Board board;
    if (!solver::LoadShapes(solver::ObstacleTypes({level}), shapes, sizes, nullptr) ||
        !solver::MakeBoard(level, shapes, sizes, board, nullptr))
        return "";
    solver::Solution s;
    s.solved = true;
    for (const solver::Board::Pair& pair : board.paths) {
        std::vector<Vec2d> corners;
        // A path without a usable road keeps an empty corner list, so s.corners stays in step with
        // board.paths.
        for (const auto& [number, v] : roads) {
            if (number != pair.number || v.size() < 2) continue;
            std::vector<Vec2d> flat;
            for (const Vec3& p : v) flat.push_back(solver::Flat(p));
            // Corners run from the start station.
            if (Distance(flat.front(), pair.end) < Distance(flat.front(), pair.start))
                flat = std::vector<Vec2d>(flat.rbegin(), flat.rend());
            // The end vertices are the stations: five vertices leave three corners, two leave
            // none.
            corners.assign(flat.begin() + 1, flat.end() - 1);
        }
        s.cornerCount += static_cast<int>(corners.size());
        s.corners.push_back(std::move(corners));
    }
    solver::Script script = solver::MakeScript(board, s);
    if (!script.ok) return "";
    // The run ends where the player's did: at the finish, before Next.
    std::string text = script.text;
    // Cutting here also loses the closing bracket, so it is put back.
    if (const size_t at = text.rfind(",\n  {\"click\": \"Canvas/FinishPanel/Next\"}"); at != std::string::npos)
        text = text.substr(0, at) + "\n]\n";
    return text;
}

}  // namespace td::custom
