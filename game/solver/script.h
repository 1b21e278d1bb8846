#pragma once
// Turns a solution into the game's scripted input, the way a player makes
// it: every corner by pressing the road piece that ends at the path's last
// vertex (a press there always splits it), dragging the new corner to its
// place and releasing; then the start stations are tapped in path order and
// the finish panel's Next button is clicked.
#include <string>

#include "solver/board.h"
#include "solver/solver.h"

namespace td::solver {

struct Script {
    bool ok = false;
    std::string text;   // JSON array, one step per line
    std::string error;  // why no script could be made
};

Script MakeScript(const Board& board, const Solution& solution);

}  // namespace td::solver
