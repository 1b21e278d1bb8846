#pragma once
// The command line of trackdraw-stats, apart from the report so that it can
// be tried on any input.
#include <filesystem>
#include <string>
#include <vector>

namespace stats {

struct Args {
    std::vector<std::filesystem::path> sources;
    std::string html;
    bool htmlGiven = false;
};

enum class Parsed { Run, Help, Version, Bad, NoSources };

// Bad with `error` (one line) on an unknown option or a missing value;
// NoSources when nothing is to be read.
Parsed ParseArgs(const std::vector<std::string>& args, Args& out, std::string& error);

}  // namespace stats
