#pragma once
// A finished board's winning moves in the scripted-input format the tests
// use: each road's corners laid in order, the way a player makes them, then
// the start stations tapped. Played back by feeding it to the scene's input.
#include <string>
#include <utility>
#include <vector>

#include "level/level.h"

namespace td::custom {

// `roads`: per path number, the road's vertices from station to station as
// the board holds them. "" when the board's corners cannot be written as
// moves (then nothing is kept).
std::string WinningMoves(const Level& level, const std::vector<std::pair<int, std::vector<Vec3>>>& roads);

}  // namespace td::custom
