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
// opposite ends.
enum class Style { Rim, Inside, Wall, Gate, Maze };
std::optional<Style> StyleFromName(const std::string& name);
const char* StyleName(Style style);

struct Generated {
    Level level;
    Solution solution;
    int attempts = 0;  // boards drawn for this one
};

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

// The board as an authored level template ("Prefab/LevelN" form) named `name`.
std::string TemplateText(const Level& level, const std::string& name);

}  // namespace td::solver
