#pragma once
// The rule book: the verdict on a board is a pure function of its geometry
// (the level's stations, stops and obstacle outlines, and each road's
// vertices). The game, the solver, the hints and the level checker all ask
// this one function, so what one of them accepts the others accept.
#include <string>
#include <vector>

#include "solver/board.h"

namespace td::rules {

// Why a road may not start yet, in the order a player is told.
enum class Reason { None, StopUncovered, Crossing, Obstacle };

const char* ReasonName(Reason r);  // "none", "stops", "crossing", "blocked"

// A road meeting a road: `other == road` when it crosses itself.
struct Crossing {
    int road = 0, other = 0;
    Vec2d at;
};

// Piece `piece` of road `road` (points[piece] -> points[piece + 1]) lies
// on obstacle `obstacle` (index into Board::obstacles).
struct Overlap {
    int road = 0, piece = 0, obstacle = 0;
};

struct RoadVerdict {
    bool ready = false;
    Reason reason = Reason::None;
    std::string why;  // the first reason in words, naming stop, road or obstacle
};

struct Verdict {
    // Per stop: the road whose corner rests on it (-1: none). A served stop
    // keeps the road it had, or -1, and counts as covered either way.
    std::vector<int> cover;
    std::vector<bool> served;
    std::vector<Crossing> crossings;
    std::vector<Overlap> overlaps;
    std::vector<RoadVerdict> roads;  // per board path

    bool Covered(size_t stop) const { return served[stop] || cover[stop] >= 0; }
    int Uncovered() const;
    // Every road ready: a start may be granted.
    bool Ready() const;
    // The board's first reason: uncovered stops, then crossings, then obstacles.
    Reason First() const;
    bool Blocked(int road) const;
    bool Crosses(int road) const;
};

// One road per board path, in the board's path order: its vertices from
// one station to the other, corners between. `served[i]` marks stops a
// train has already served (missing entries: not served). `lifted[r][k]`
// marks point k of road r as held in the air: it still makes crossings and
// overlaps but rests on no stop.
Verdict Judge(const solver::Board& board, const std::vector<std::vector<Vec2d>>& roads,
              const std::vector<bool>& served = {}, const std::vector<std::vector<bool>>& lifted = {});

// A corner at `corner` rests on the stop at `stop`: a dropped corner
// whose volume meets the stop's snaps onto its centre (or as near as the
// corner area lets it), so this takes the stop's own radius.
bool OnStop(const solver::Sizes& sizes, Vec2d corner, Vec2d stop);
// The road piece a -> b lies on the outline `s`.
bool OnObstacle(const solver::Sizes& sizes, const solver::Shape& s, Vec2d a, Vec2d b);

}  // namespace td::rules
