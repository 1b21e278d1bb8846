#pragma once
// Makes new boards from the shipped obstacle templates: stations on the
// board's rim, stops and obstacles in between, kept only when the solver
// answers them, the answer can be played, straight roads do not do, and the
// difficulty falls in the asked band. The same seed gives the same boards
// on every machine (own random numbers, search bounded by steps, not time).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "level/level.h"
#include "solver/board.h"
#include "solver/solver.h"

namespace td::solver {

enum class Band { Easy, Medium, Hard };
std::optional<Band> BandFromName(const std::string& name);
const char* BandName(Band band);
// Difficulty range of each band: [low, high).
double BandLow(Band band);
double BandHigh(Band band);

// How a board is laid out: stations on the rim (the first style), stations
// anywhere inside, or every road across a row of obstacles — a wall with an
// opening at one end, a gate in its middle, or a maze of two walls open at
// opposite ends; four roads on the rim; or a stop in a cove of obstacles that
// only one road can reach (the solver proves the others cannot).
enum class Style { Rim, Inside, Wall, Gate, Maze, Four, Lone };
std::optional<Style> StyleFromName(const std::string& name);
const char* StyleName(Style style);

struct Generated {
    Level level;
    Solution solution;
    int attempts = 0;  // boards drawn for this one
    // Lone style: the stop only one road can hold, that road (board path
    // index), and the solver's verdict for every road (empty for that road).
    int loneStop = -1, loneRoad = -1;
    std::vector<std::string> others;
};

// The search the generator answers a board with: bounded by steps, not
// time, so every machine agrees.
Options GeneratorSearch();
// The search that proves a road cannot hold a stop: the same with more steps,
// since only a search that runs to its end proves anything.
Options ProofSearch();

// Which roads can hold stop `stop` of `board` (board order): per path, the
// solver's answer when only that path may take it.
std::vector<Solution> RoadsThatCanHold(const Board& board, size_t stop, const Options& options);
// The one path (index) that can hold the stop — proven when every other
// path's search ran to its end without an answer — or -1.
int OnlyRoad(const std::vector<Solution>& perPath);

class Generator {
public:
    // `types`: obstacle template names to draw from, all present in `shapes`.
    Generator(std::uint64_t seed, Band band, ObstacleShapes shapes, Sizes sizes, std::vector<std::string> types,
              Style style = Style::Rim);
    // The next board that passes, or nullopt after `maxAttempts` draws.
    std::optional<Generated> Next(int maxAttempts = 2000);

private:
    std::uint64_t state_;
    Band band_;
    Style style_;
    ObstacleShapes shapes_;
    Sizes sizes_;
    std::vector<std::string> types_;

    std::uint64_t Bits();
    double Uniform(double lo, double hi);
    int Between(int lo, int hi);  // inclusive
    std::optional<Level> Draw();
    bool RimStations(int paths, std::vector<Vec2d>& stations);
    // A stop in a cove of round obstacles open towards `from`, first of the stops.
    bool Cove(Vec2d from, Level& level);
    // Stops and obstacles over a board whose stations are laid.
    bool Fill(int stops, int obstacles, const std::vector<Vec2d>& stations, Level& level);
    // Obstacles in a row across the board at height `y`, open over [gapLo, gapHi].
    bool Row(double y, double gapLo, double gapHi, Level& level, const std::vector<Vec2d>& keepClear);
};

// Where a board's stations are, as one comparable key (positions to half a
// unit, pairs in any order): two boards with one key share a station layout.
std::string StationLayoutKey(const Level& level);
std::string ObstacleLayoutKey(const Level& level);

// How varied a set of boards is: distinct station and obstacle layouts, and
// the spread of corners per road in their answers.
struct Variety {
    int boards = 0, stationLayouts = 0, obstacleLayouts = 0;
    int cornersMin = 0, cornersMax = 0;
    double cornersMean = 0, cornersSpread = 0;  // per road: mean and standard deviation
    std::string Line() const;
};
Variety MeasureVariety(const std::vector<Level>& levels, const std::vector<Solution>& answers);

// Mirror images of a board that fit on it: "mirror" (left to right), "flip"
// (top to bottom about the middle of the station area) and "turn" (both).
// A variant reads as new only when its station and its obstacle layouts are
// distinct from every board in `against` (and from the variants before it).
struct Variant {
    std::string how;
    Level level;
};
std::vector<Variant> NewVariants(const Level& level, const std::vector<Level>& against);

// The board as an authored level template ("Prefab/LevelN" form) named `name`.
std::string TemplateText(const Level& level, const std::string& name);

}  // namespace td::solver
