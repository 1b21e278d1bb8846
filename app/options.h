#pragma once
// The command line of `trackdraw`.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace td {

struct ProgramOptions {
    bool headless = false;
    std::filesystem::path dataDir;
    std::filesystem::path resources;
    std::filesystem::path solutions;
    std::string scene = "Game";
    std::optional<int> stage;
    std::string inputFile;
    std::string eventsFile;
    std::string until;  // finished | next | idle
    double maxSeconds = 0;
    std::string screenshot;
    std::vector<std::pair<double, std::string>> screenshotsAt;
    bool drawEveryFrame = false;
    int soak = 0;
    std::string openUrl, deferredUrl;
    std::string printDaily;  // --print-daily: the first date, YYYY-MM-DD
    int days = 1;
    bool help = false, version = false;
    int width = 540, height = 960;
    bool sizeGiven = false;  // --size: the window opens at exactly that size
};

// Parses argv; returns false with `error` set on a bad flag.
bool ParseArgs(int argc, char** argv, ProgramOptions& opt, std::string& error);
std::string Usage();

}  // namespace td
