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

struct Generated {
    Level level;
    Solution solution;
    int attempts = 0;  // boards drawn for this one
};

class Generator {
public:
    // `types`: obstacle template names to draw from, all present in `shapes`.
    Generator(std::uint64_t seed, Band band, ObstacleShapes shapes, Sizes sizes, std::vector<std::string> types);
    // The next board that passes, or nullopt after `maxAttempts` draws.
    std::optional<Generated> Next(int maxAttempts = 2000);

private:
    std::uint64_t state_;
    Band band_;
    ObstacleShapes shapes_;
    Sizes sizes_;
    std::vector<std::string> types_;

    std::uint64_t Bits();
    double Uniform(double lo, double hi);
    int Between(int lo, int hi);  // inclusive
    std::optional<Level> Draw();
};

// The board as an authored level template ("Prefab/LevelN" form) named `name`.
std::string TemplateText(const Level& level, const std::string& name);

}  // namespace td::solver
