#pragma once
// Replaying the recorded solution of every level headless (the dynamic half
// of `trackdraw-levels check`), and running the game program for a picture.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "level/level.h"
#include "level/load_level.h"

namespace td::levels {

struct ReplayOutcome {
    bool available = false;  // false: no replayer built in, nothing was run
    std::vector<LevelProblem> problems;
};

// Plays <solutions>/level<N>.json against level N of `levels` and reports
// each level whose run does not finish. Returns available = false until a
// replayer exists; the caller must then say so, never count it as a pass.
// When `levels` differ from the level file under `resources`, the runs use
// a copy of the resources holding `levels` instead.
ReplayOutcome ReplaySolutions(const std::vector<Level>& levels, const std::filesystem::path& resources,
                              const std::filesystem::path& solutions);

// Plays recorded solutions of `levels` one at a time in the game program,
// with the level file holding `levels` (a private copy of the resources
// when the shipped file differs).
class Replayer {
public:
    Replayer(const std::vector<Level>& levels, const std::filesystem::path& resources);
    ~Replayer();
    Replayer(const Replayer&) = delete;
    Replayer& operator=(const Replayer&) = delete;
    // Plays `solution` on level n (1-based) to the next level; empty when it
    // got there, else why not.
    std::string Play(int n, const std::filesystem::path& solution);

private:
    const std::vector<Level>& levels_;
    std::filesystem::path game_, temp_, playRes_;
    std::string error_;
};

// The game program beside this tool ("trackdraw" in the same folder).
std::filesystem::path GameProgram();

struct RunResult {
    bool started = false;  // false: the program could not be run at all
    int exitStatus = -1;   // exit code; 128 + signal when killed
    std::string error;     // why it did not start, or the last line it wrote
};
// Runs `program args...` with SDL's dummy video driver, output to `logFile`,
// and waits for it (killed after `limitSeconds` of real time).
RunResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& logFile, int limitSeconds);

// A fresh private folder under the system's temporary folder; empty on failure.
std::filesystem::path MakeTempDir(std::string_view tag);

}  // namespace td::levels
