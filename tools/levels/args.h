#pragma once
// The command line of trackdraw-levels: options and the checks of their
// values, apart from the commands so that they can be tried on any input.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace td::levels {

struct Options {
    std::string command;
    std::optional<std::filesystem::path> resources;
    std::optional<std::filesystem::path> output;
    std::optional<std::filesystem::path> solutions;
    std::optional<std::filesystem::path> levels;
    std::optional<std::filesystem::path> timeLimit;
    std::optional<std::filesystem::path> count, seed, difficulty, first, days, dataDir, style;
    std::vector<std::string> positional;
};

enum class Parsed { Run, Help, Version, Bad };

// Bad with `error` (one line: what and which option) on an unknown option,
// a missing or empty value, or no command.
Parsed ParseArgs(const std::vector<std::string>& args, Options& opt, std::string& error);

// A whole number in [1, max] written as digits only, or nullopt.
std::optional<int> LevelNumber(const std::string& arg, int max);
// Seconds above 0 (finite), or nullopt.
std::optional<double> Seconds(const std::string& arg);

}  // namespace td::levels
