#pragma once
// Finds corner positions for every path of a board from scratch: every stop
// holds a corner, no road crosses itself or another road, no road or corner
// lies on an obstacle. Searches by increasing corner count over candidate
// corners at the stops and around the obstacles, stations and stops, first
// with roomy clearances, then with tight ones.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "solver/board.h"

namespace td::solver {

struct Solution {
    bool solved = false;
    std::string reason;                       // why not, when not solved
    std::vector<std::vector<Vec2d>> corners;  // per board path, start station to end station
    int cornerCount = 0;
    int freeCorners = 0;   // corners not on a stop
    long nodes = 0;        // search steps taken
    double clearance = 0;  // narrowest gap between a road or handle and what it must avoid
    double difficulty = 0;
    double ms = 0;  // search time
    // Not solved, and the whole search ran (no step, time or cancel stop):
    // no answer exists among the candidates within the corner limit.
    bool searchedAll = false;
};

struct Options {
    double timeLimitSeconds = 10;
    long maxNodes = 0;        // > 0: stop after this many search steps (same result on every machine)
    int maxExtraCorners = 4;  // free corners beyond one per stop
    // Corners to try first and keep where possible (a player's board), per path.
    std::vector<std::vector<Vec2d>> prefer;
    // Per stop, the path (board index) whose corner must rest on it, or -1:
    // keeps the player's choice of which road serves which stop.
    std::vector<int> pinned;
    // When nothing keeps the roads apart, search again letting them meet to
    // name the roads that must cross.
    bool nameCrossings = true;
    // A found answer is kept only when this accepts it (e.g. it can be played).
    std::function<bool(const Solution&)> accept;
    // Set from another thread to stop the search early.
    const std::atomic<bool>* cancel = nullptr;
};

Solution Solve(const Board& board, const Options& options = {});

// How hard a board plays, from its answer alone (not from the search's
// effort): corners, free corners, pairs, stops, the detour the roads make
// and the narrowest gap they thread.
double Difficulty(const Board& board, const Solution& s);
// The board path (index) whose corner holds stop `stop` in `s`, or -1.
int PathAtStop(const Board& board, const Solution& s, size_t stop);
// The answer's roads, one per board path, station to station with the
// corners between (what the rule book judges).
std::vector<std::vector<Vec2d>> Roads(const Board& board, const Solution& s);
// Total road length of the answer over the total straight station-to-station
// length (1 when every road is straight).
double Detour(const Board& board, const Solution& s);

}  // namespace td::solver
