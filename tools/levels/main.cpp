// trackdraw-levels: level authoring commands.
//   export [--resources DIR] [-o FILE]   level templates -> level file
//   region [--resources DIR]             region report of the level templates
//   check  [--resources DIR] [--solutions DIR] [FILE]
//                                        validates the level file
//   render [--resources DIR] N -o FILE   picture of level N as laid out
//   solve  [--levels FILE] [N ...] -o DIR
//                                        answers found from scratch, played in the game
//   generate --count N --seed S --difficulty easy|medium|hard [--style S] [--first K] -o DIR
//                                        new level templates the solver answers
//   variants [--levels FILE] [N ...] [--first K] -o DIR
//                                        mirror images of levels that read as new
//   reach [--levels FILE] [N ...]        which roads can hold each stop
//   daily YYYY-MM-DD [--days N]          the daily board of a date, with its answer
//   share [--levels FILE] [N ...] -o FILE
//                                        levels as a ".trackdraw" file
//   import FILE --data-dir DIR           a ".trackdraw" file into a player's boards
// Wherever a level file is read, a ".trackdraw" file is read too.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "args.h"
#include "base/log.h"
#include "custom/daily.h"
#include "custom/level_share.h"
#include "custom/my_levels.h"
#include "files/files.h"
#include "files/locations.h"
#include "files/output.h"
#include "files/read_file.h"
#include "files/resources.h"
#include "files/scratch.h"
#include "game_components.h"
#include "level/level.h"
#include "level/level_content.h"
#include "level/load_level.h"
#include "replay.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "solver/board.h"
#include "solver/generate.h"
#include "solver/script.h"
#include "solver/solver.h"

namespace fs = std::filesystem;
using namespace td;

namespace {

// Exit 1 means a command could not do its work; 2 covers a bad command line and, in several
// commands such as solve and share, an input that cannot be read.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char* kUsage =
    "usage: trackdraw-levels export [--resources DIR] [-o FILE]\n"
    "       trackdraw-levels region [--resources DIR]\n"
    "       trackdraw-levels check [--resources DIR] [--solutions DIR] [FILE]\n"
    "       trackdraw-levels render [--resources DIR] N -o FILE\n"
    "       trackdraw-levels solve [--resources DIR] [--levels FILE] [--time-limit S]\n"
    "                  [N ...] -o DIR\n"
    "       trackdraw-levels generate [--resources DIR] --count N --seed S\n"
    "                  --difficulty easy|medium|hard\n"
    "                  [--style rim|inside|wall|gate|maze|four|lone]\n"
    "                  [--first K] -o DIR\n"
    "       trackdraw-levels variants [--resources DIR] [--levels FILE] [N ...]\n"
    "                  [--first K] -o DIR\n"
    "       trackdraw-levels reach [--resources DIR] [--levels FILE] [N ...]\n"
    "       trackdraw-levels daily [--resources DIR] YYYY-MM-DD [--days N]\n"
    "       trackdraw-levels share [--resources DIR] [--levels FILE] [N ...] -o FILE\n"
    "       trackdraw-levels import [--resources DIR] FILE --data-dir DIR\n"
    "       trackdraw-levels --help | --version\n";

using levels::LevelNumber;
using levels::Options;

// Returns the exit code after printing, so a command can end with `return Usage(...)`. The reason
// goes through LogSafe because it often quotes an argument as typed.
int Usage(const std::string& why) {
    std::fprintf(stderr, "trackdraw-levels: %s\n%s", LogSafe(why).c_str(), kUsage);
    return kExitUsage;
}

// Report lines on stdout, problems on stderr.
void RouteLog() {
    // Warnings and errors go to stderr, lower levels to stdout. The flush after each line keeps
    // the two in step when both end up in one place, since stdout may be buffered.
    Log::SetSink([](LogLevel level, const std::string& line) {
        std::FILE* out = level >= LogLevel::Warn ? stderr : stdout;
        std::fprintf(out, "%s\n", line.c_str());
        std::fflush(out);
    });
}

// Every file this tool writes goes through here (files/output.h).
OutputOptions OutputFor(const char* what, bool streams = true) {
    // solve, generate and variants pass streams = false for the files they name themselves inside
    // the output folder; export, render and share, where the user names the file, keep the
    // default.
    OutputOptions o;
    o.what = what;
    o.streams = streams;
    return o;
}

// A level file, or a ".trackdraw" file's levels.
LevelReadResult ReadAnyLevels(const std::string& text, const fs::path& file) {
    if (!custom::LooksShared(text)) return ReadLevels(text, file.string());
    custom::ShareRead shared = custom::ReadSharedEnvelope(text, file.string());
    LevelReadResult r;
    r.levels = std::move(shared.levels);
    r.error = std::move(shared.error);
    return r;
}

int RunExport(const fs::path& resources, const Options& opt) {
    fs::path out = opt.output.value_or(resources / "Json" / "level" / "level.json");
    const OutputOptions how = OutputFor("export");
    if (std::string why = OutputRefusal(out, how); !why.empty()) {
        Log::Error(why + (opt.output ? "" : " (give -o FILE)"));
        return kExitFailed;
    }
    Scene scene;
    LoadLevel* tool = scene.CreateObject("LoadLevel")->AddComponent<LoadLevel>();
    if (!tool->Load()) return kExitFailed;
    std::string error;
    if (!WriteOutput(out, tool->json, &error, how)) {
        Log::Error(error);
        return kExitFailed;
    }
    Log::Info("export: " + std::to_string(tool->levels.size()) + " levels written to " + out.string());
    return 0;
}

int RunRegion() {
    Scene scene;
    LoadLevel* tool = scene.CreateObject("LoadLevel")->AddComponent<LoadLevel>();
    return tool->PrintRegion() ? 0 : kExitFailed;
}

// Works in stages: read the file, ask what the game would refuse, look for obstacles past the
// frame, then replay the solutions. A read error ends it at once, while level problems are
// collected first and logged together, so one run can name several.
int RunCheck(const fs::path& resources, const Options& opt) {
    if (opt.positional.size() > 1) return Usage("check takes one level file");
    fs::path file = opt.positional.empty() ? resources / "Json" / "level" / "level.json" : fs::path(opt.positional[0]);
    FileRead text = ReadFile(file, FileKind::Resource);
    if (!text.ok()) {
        Log::Error("check: cannot read " + text.error);
        return kExitFailed;
    }
    LevelReadResult read = ReadAnyLevels(text.text, file);
    if (!read.ok()) {
        Log::Error("check: " + read.error);
        return kExitFailed;
    }
    // What the game refuses at load, named the same way; a replay would show nothing more.
    std::vector<LevelProblem> problems = RefusedLevelProblems(read.levels, TemplatesUnderResourceRoot());
    // Kept apart from the problem list because obstacle findings are added to it below: they fail
    // the check too, but do not stop the replay.
    const bool refused = !problems.empty();
    if (!refused) {
        Scene scene;  // the obstacle templates are read through a scene
        for (LevelProblem& p : ObstaclesPastTheFrame(read.levels)) problems.push_back(std::move(p));
    }
    for (const LevelProblem& p : problems) Log::Error("level " + std::to_string(p.level) + ": " + p.reason);

    fs::path solutions = SolutionsDir(opt.solutions.value_or(fs::path()), resources);
    levels::ReplayOutcome replay;
    if (refused) {
        Log::Info("replay: skipped (the game refuses this file)");
    } else {
        replay = levels::ReplaySolutions(read.levels, resources, solutions);
        // A replay that is not available is only noted. If nothing else went wrong, the last line
        // then says "static checks passed" instead of "all passed".
        if (!replay.available) {
            Log::Info("replay: not available");
        } else {
            for (const LevelProblem& p : replay.problems)
                Log::Error("level " + std::to_string(p.level) + ": replay: " + p.reason);
        }
    }
    const bool failed = !problems.empty() || !replay.problems.empty();
    Log::Info("check: " + std::to_string(read.levels.size()) + " levels, " +
              (failed ? "FAILED" : std::string(replay.available ? "all passed" : "static checks passed")));
    return failed ? kExitFailed : 0;
}

// Lays level N out in the game program (headless, first frames only) and
// keeps its picture; a fresh data folder so no saved progress interferes.
int RunRender(const fs::path& resources, const Options& opt) {
    if (opt.positional.size() != 1) return Usage("render takes one level number");
    if (!opt.output) return Usage("render needs -o FILE");
    const OutputOptions how = OutputFor("render");
    // Asked before the level file is read and the game is started, so that an output which would
    // be refused does not cost a run.
    if (std::string why = OutputRefusal(*opt.output, how); !why.empty()) {
        Log::Error(why);
        return kExitFailed;
    }
    const std::string& arg = opt.positional[0];
    // The bound is the largest number nine digits can hold; whether the level exists is tested
    // once the file has been read. With a 40-level file, 41 passes here and fails there with "does
    // not exist".
    const auto number = LevelNumber(arg, 999999999);
    if (!number) return Usage("render: \"" + arg + "\" is not a level number");
    const int n = *number;

    // The game is given the resources folder and a stage number, not a file, so the number is
    // checked against the level.json of that same folder; --levels is not consulted here.
    const fs::path file = resources / "Json" / "level" / "level.json";
    FileRead text = ReadFile(file, FileKind::Resource);
    if (!text.ok()) {
        Log::Error("render: cannot read " + text.error);
        return kExitFailed;
    }
    LevelReadResult read = ReadLevels(text.text, file.string());
    if (!read.ok()) {
        Log::Error("render: " + read.error);
        return kExitFailed;
    }
    if (static_cast<size_t>(n) > read.levels.size()) {
        Log::Error("render: level " + arg + " does not exist (" + std::to_string(read.levels.size()) + " levels)");
        return kExitFailed;
    }

    std::error_code ec;
    const fs::path out = *opt.output;
    const fs::path temp = levels::MakeTempDir("render");
    if (temp.empty()) {
        Log::Error("render: cannot make a temporary folder");
        return kExitFailed;
    }
    // The game draws into the scratch folder; the picture then goes to the
    // output the way every output is written.
    const fs::path shot = temp / "level.png";
    levels::RunResult run =
        levels::RunProgram(levels::GameProgram(),
                           {"--headless", "--resources", resources.string(), "--data-dir", (temp / "data").string(),
                            "--stage", std::to_string(n), "--max-seconds", "0.1", "--screenshot", shot.string()},
                           temp / "render.log", 60);
    // The picture is read into memory before the scratch folder is removed, since the file goes
    // with it. It is read only after exit status 0, so a picture left by a failed run is not used.
    FileRead picture = run.started && run.exitStatus == 0 ? ReadFile(shot, FileKind::Resource) : FileRead{};
    RemoveScratchDir(temp);
    if (!run.started || run.exitStatus != 0 || !picture.ok()) {
        // The first cause wins: not started, then a non-zero exit, then a missing picture. A run
        // that started and still reports an error gets that text in brackets, as in "exit 3
        // (...)".
        std::string why = !run.started          ? run.error
                          : run.exitStatus != 0 ? "exit " + std::to_string(run.exitStatus)
                                                : "no picture written";
        if (run.started && !run.error.empty()) why += " (" + run.error + ")";
        Log::Error("render: level " + arg + ": " + why);
        return kExitFailed;
    }
    std::string error;
    if (!WriteOutput(out, picture.text, &error, how)) {
        Log::Error(error);
        return kExitFailed;
    }
    Log::Info("render: level " + arg + " written to " + out.string());
    return 0;
}

// snprintf cuts the text to the 32-byte buffer rather than overrun it. Fixed(12.34, 1) gives
// "12.3".
std::string Fixed(double v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Finds every asked level's answer from scratch, writes it as scripted
// input, and keeps it only when the game, playing it headless, reaches the
// next level.
int RunSolve(const fs::path& resources, const Options& opt) {
    // Options and level numbers are checked, shapes loaded and the folder made before the first
    // search, so a mistyped argument is reported at once. Each level is then solved, written and
    // played on its own, and one that fails does not stop the rest.
    if (!opt.output) return Usage("solve needs -o DIR");
    double limit = 10;
    if (opt.timeLimit) {
        const std::string t = opt.timeLimit->string();
        const auto seconds = levels::Seconds(t);
        if (!seconds) return Usage("--time-limit: \"" + t + "\" is not a number of seconds");
        limit = *seconds;
    }
    const fs::path file = opt.levels.value_or(resources / "Json" / "level" / "level.json");
    FileRead text = ReadFile(file, FileKind::Resource);
    if (!text.ok()) {
        Log::Error("solve: cannot read " + text.error);
        return kExitUsage;
    }
    LevelReadResult read = ReadAnyLevels(text.text, file);
    if (!read.ok()) {
        Log::Error("solve: " + read.error);
        return kExitUsage;
    }
    std::vector<int> numbers;
    // Numbers keep the order given, and so do repeats: "3 3" solves level 3 twice. The upper bound
    // is the size of the file, so with an empty file any number is refused.
    for (const std::string& arg : opt.positional) {
        auto n = LevelNumber(arg, static_cast<int>(read.levels.size()));
        if (!n)
            return Usage("solve: \"" + arg + "\" is not a level number of " + file.string() + " (1.." +
                         std::to_string(read.levels.size()) + ")");
        numbers.push_back(*n);
    }
    if (numbers.empty())
        for (size_t i = 0; i < read.levels.size(); ++i) numbers.push_back(static_cast<int>(i + 1));

    Scene scene;  // the templates are read through a scene
    solver::ObstacleShapes shapes;
    solver::Sizes sizes;
    std::string error;
    if (!solver::LoadShapes(solver::ObstacleTypes(read.levels), shapes, sizes, &error)) {
        Log::Error("solve: " + error);
        return kExitUsage;
    }
    std::error_code ec;
    // The error code is not looked at: what counts is whether a folder is there afterwards, which
    // also covers one that existed already.
    fs::create_directories(*opt.output, ec);
    if (!fs::is_directory(*opt.output, ec)) {
        Log::Error("solve: cannot make the folder " + opt.output->string());
        return kExitUsage;
    }
    // One replayer holds the whole file, so Play must be given the level's number in that file.
    levels::Replayer replayer(read.levels, resources);
    std::string report =
        "| level | paths | stops | corners | free corners | search nodes | clearance | difficulty | ms |\n"
        "|---|---|---|---|---|---|---|---|---|\n";
    bool all = true;
    std::vector<Level> solvedLevels;
    std::vector<solver::Solution> answers;
    for (int n : numbers) {
        const Level& level = read.levels[static_cast<size_t>(n - 1)];
        const std::string tag = "level " + std::to_string(n) + ": ";
        solver::Board board;
        if (!solver::MakeBoard(level, shapes, sizes, board, &error)) {
            Log::Info(tag + "unsolved (" + error + ")");
            all = false;
            continue;
        }
        solver::Options o;
        o.timeLimitSeconds = limit;
        // An answer is accepted only if it can be turned into scripted input. The lambda holds
        // board by reference, so board must stay alive and unchanged until Solve returns.
        o.accept = [&](const solver::Solution& s) { return solver::MakeScript(board, s).ok; };
        solver::Solution s = solver::Solve(board, o);
        const fs::path out = *opt.output / ("level" + std::to_string(n) + ".json");
        if (s.solved) {
            solver::Script script = solver::MakeScript(board, s);
            std::string verdict;
            // The file has to exist before Play, which takes its path. An empty verdict means
            // success; a write error fills the same string, so both kinds of failure are handled
            // once below.
            if (!WriteOutput(out, script.text, &error, OutputFor("solve", false)))
                verdict = error;
            else
                verdict = replayer.Play(n, out);
            if (!verdict.empty()) {
                fs::remove(out, ec);
                s.solved = false;
                s.reason = "the game did not finish the answer: " + verdict;
            }
        }
        if (!s.solved) {
            // Also clears an answer left here by an earlier run into the same folder, which would
            // otherwise pass for the answer to a level now unsolved. Removing a file that is not
            // there is no error.
            fs::remove(out, ec);
            Log::Info(tag + "unsolved (" + s.reason + ")");
            all = false;
            continue;
        }
        // Adding 0.5 before the cast rounds to the nearest millisecond: 12.6 becomes 13.1 and
        // prints as 13.
        Log::Info(tag + "solved, " + std::to_string(s.cornerCount) + " corners, " + Fixed(s.difficulty, 1) +
                  " difficulty, " + std::to_string(static_cast<long>(s.ms + 0.5)) + " ms");
        report += "| " + std::to_string(n) + " | " + std::to_string(level.stations.size()) + " | " +
                  std::to_string(level.betweenStations.size()) + " | " + std::to_string(s.cornerCount) + " | " +
                  std::to_string(s.freeCorners) + " | " + std::to_string(s.nodes) + " | " + Fixed(s.clearance, 2) +
                  " | " + Fixed(s.difficulty, 1) + " | " + std::to_string(static_cast<long>(s.ms + 0.5)) + " |\n";
        solvedLevels.push_back(level);
        answers.push_back(s);
    }
    const std::string variety = solver::MeasureVariety(solvedLevels, answers).Line();
    Log::Info(variety);
    report += "\n" + variety + "\n";
    // The report is written even when some levels stay unsolved: those have no row, and the exit
    // code carries the failure.
    if (!WriteOutput(*opt.output / "report.md", report, &error, OutputFor("solve", false))) {
        Log::Error(error);
        return kExitFailed;
    }
    return all ? 0 : kExitFailed;
}

// "stop 1 at (x, y): only road 2 can hold it (road 1: <why not>; ...)".
std::string LoneLine(const solver::Board& board, size_t stop, int road, const std::vector<std::string>& others) {
    // `stop` and `road` are zero-based indexes. The printed stop is the index plus 1, while the
    // printed road is the number stored in its path. `others` holds one reason per path in board
    // order, including an entry for `road` itself that is skipped.
    char at[64];
    std::snprintf(at, sizeof at, "(%.1f, %.1f)", board.stops[stop].x, board.stops[stop].y);
    std::string line = "stop " + std::to_string(stop + 1) + " at " + at + ": only road " +
                       std::to_string(board.paths[static_cast<size_t>(road)].number) + " can hold it (";
    // Tracks whether a reason has been printed yet, since index 0 may be the skipped road. With
    // road 0 of three, index 1 starts the list without a separator and index 2 gets "; ".
    bool firstOther = true;
    for (size_t p = 0; p < others.size(); ++p) {
        if (static_cast<int>(p) == road) continue;
        line +=
            (firstOther ? "" : "; ") + std::string("road ") + std::to_string(board.paths[p].number) + ": " + others[p];
        firstOther = false;
    }
    return line + ")";
}

// Writes `count` new level templates of one difficulty band, each answered
// by the solver and played to its end by the game.
int RunGenerate(const fs::path& resources, const Options& opt) {
    // Options are turned into numbers and names up front, each with its own message. The generator
    // then proposes boards until enough have been played to the end by the game, or until it
    // returns none, which ends the loop early and is reported as a failure.
    if (!opt.positional.empty()) return Usage("generate takes no level numbers");
    if (!opt.output) return Usage("generate needs -o DIR");
    if (!opt.count || !opt.seed || !opt.difficulty) return Usage("generate needs --count, --seed and --difficulty");
    auto count = LevelNumber(opt.count->string(), 1000);
    if (!count) return Usage("--count: \"" + opt.count->string() + "\" is not a number from 1 to 1000");
    // With no --first the text "1" is parsed, which is in range, so the message below is reached
    // only when the option was given and opt.first holds a value.
    auto first = LevelNumber(opt.first.value_or("1").string(), 100000);
    if (!first) return Usage("--first: \"" + opt.first->string() + "\" is not a level number");
    const std::string seedText = opt.seed->string();
    char* end = nullptr;
    // strtoull reports overflow through errno and does not reset it, so it is cleared first. The
    // leading minus is tested separately because strtoull accepts "-1" and wraps it to a huge
    // value; *end catches trailing text such as "12x".
    errno = 0;
    const unsigned long long seed = std::strtoull(seedText.c_str(), &end, 10);
    if (seedText.empty() || seedText[0] == '-' || *end || errno)
        return Usage("--seed: \"" + seedText + "\" is not a whole number");
    auto band = solver::BandFromName(opt.difficulty->string());
    if (!band) return Usage("--difficulty: \"" + opt.difficulty->string() + "\" is not easy, medium or hard");
    auto style = solver::StyleFromName(opt.style.value_or("rim").string());
    if (!style)
        return Usage("--style: \"" + opt.style->string() + "\" is not rim, inside, wall, gate, maze, four or lone");

    std::vector<std::string> types;
    std::error_code ec;
    // With an error code, the loop over a missing folder runs zero times instead of throwing, and
    // the empty list is reported below.
    for (const auto& e : fs::directory_iterator(resources / "Prefab" / "Obstacles", ec))
        if (e.path().extension() == ".json") types.push_back(e.path().stem().string());
    // Directory order is unspecified, so the names are sorted to give the generator the same list
    // for the same folder; otherwise one seed could lead to different boards on different
    // machines.
    std::sort(types.begin(), types.end());
    if (types.empty()) {
        Log::Error("generate: no obstacle templates in " + (resources / "Prefab" / "Obstacles").string());
        return kExitUsage;
    }
    Scene scene;
    solver::ObstacleShapes shapes;
    solver::Sizes sizes;
    std::string error;
    if (!solver::LoadShapes(types, shapes, sizes, &error)) {
        Log::Error("generate: " + error);
        return kExitUsage;
    }
    fs::create_directories(*opt.output, ec);
    const fs::path temp = levels::MakeTempDir("generate");
    if (!fs::is_directory(*opt.output, ec) || temp.empty()) {
        Log::Error("generate: cannot make the folder " + opt.output->string());
        return kExitUsage;
    }
    solver::Generator generator(seed, *band, shapes, sizes, types, *style);
    int made = 0;
    std::vector<Level> madeLevels;
    std::vector<solver::Solution> madeAnswers;
    while (made < *count) {
        auto g = generator.Next();
        if (!g) break;
        // The game plays the answer on this board alone before it is kept.
        std::vector<Level> one{g->level};
        solver::Board board;
        solver::MakeBoard(g->level, shapes, sizes, board, nullptr);
        const fs::path answer = temp / "level1.json";
        // The list holds this one level, so the replay is of level 1 whatever number the template
        // gets.
        levels::Replayer replayer(one, resources);
        // A board whose answer cannot be written or does not play through is dropped without a
        // message. As `made` does not move, the next board takes its number and the names have no
        // gaps: --first 5 with two already made gives Level7.
        if (!WriteFileAtomic(answer, solver::MakeScript(board, g->solution).text, &error) ||
            !replayer.Play(1, answer).empty())
            continue;
        const std::string name = "Level" + std::to_string(*first + made);
        if (!WriteOutput(*opt.output / (name + ".json"), solver::TemplateText(g->level, name), &error,
                         OutputFor("generate", false))) {
            Log::Error(error);
            // This way out skips the cleanup after the loop, so it has to remove the scratch
            // folder itself. Templates already written stay.
            RemoveScratchDir(temp);
            return kExitFailed;
        }
        ++made;
        madeLevels.push_back(g->level);
        madeAnswers.push_back(g->solution);
        Log::Info(name + ": " + solver::BandName(*band) + ", " + std::to_string(g->level.stations.size()) + " paths, " +
                  std::to_string(g->level.betweenStations.size()) + " stops, " +
                  std::to_string(g->level.obstacles.size()) + " obstacles, " + std::to_string(g->solution.cornerCount) +
                  " corners, " + Fixed(g->solution.difficulty, 1) + " difficulty, " + Fixed(g->solution.clearance, 2) +
                  " clearance, style " + solver::StyleName(*style));
        if (g->loneStop >= 0)
            Log::Info("  " + LoneLine(board, static_cast<size_t>(g->loneStop), g->loneRoad, g->others));
    }
    RemoveScratchDir(temp);
    Log::Info(solver::MeasureVariety(madeLevels, madeAnswers).Line());
    if (made < *count) {
        Log::Error("generate: made " + std::to_string(made) + " of " + std::to_string(*count) + " boards");
        return kExitFailed;
    }
    return 0;
}

// Levels of a file with their numbers (all when none are given); false after
// a usage or read error, with the exit code in `rc`.
bool ReadNumbered(const fs::path& resources, const Options& opt, const char* what, std::vector<Level>& levels,
                  std::vector<int>& numbers, int& rc) {
    // On failure the message is already printed and `rc` is set; on success `rc` is left alone.
    // `levels` is replaced, but numbers are appended, so the caller passes an empty list.
    const fs::path file = opt.levels.value_or(resources / "Json" / "level" / "level.json");
    FileRead text = ReadFile(file, FileKind::Resource);
    if (!text.ok()) {
        Log::Error(std::string(what) + ": cannot read " + text.error);
        rc = kExitUsage;
        return false;
    }
    LevelReadResult read = ReadAnyLevels(text.text, file);
    if (!read.ok()) {
        Log::Error(std::string(what) + ": " + read.error);
        rc = kExitUsage;
        return false;
    }
    levels = std::move(read.levels);
    for (const std::string& arg : opt.positional) {
        auto n = LevelNumber(arg, static_cast<int>(levels.size()));
        if (!n) {
            rc = Usage(std::string(what) + ": \"" + arg + "\" is not a level number of " + file.string() + " (1.." +
                       std::to_string(levels.size()) + ")");
            return false;
        }
        numbers.push_back(*n);
    }
    if (numbers.empty())
        for (size_t i = 0; i < levels.size(); ++i) numbers.push_back(static_cast<int>(i + 1));
    return true;
}

// Mirror images of levels whose station and obstacle layouts are distinct
// from every level of the file, each answered and played by the game, as
// level templates.
int RunVariants(const fs::path& resources, const Options& opt) {
    // Each asked level goes through NewVariants, then the level check, the solver and the game,
    // and what survives is written as a template. Images that fail on the way are only counted,
    // and the loop goes on.
    if (!opt.output) return Usage("variants needs -o DIR");
    auto first = LevelNumber(opt.first.value_or("1").string(), 100000);
    if (!first) return Usage("--first: \"" + opt.first->string() + "\" is not a level number");
    std::vector<Level> levels;
    std::vector<int> numbers;
    int rc = 0;
    if (!ReadNumbered(resources, opt, "variants", levels, numbers, rc)) return rc;
    Scene scene;
    solver::ObstacleShapes shapes;
    solver::Sizes sizes;
    std::string error;
    if (!solver::LoadShapes(solver::ObstacleTypes(levels), shapes, sizes, &error)) {
        Log::Error("variants: " + error);
        return kExitUsage;
    }
    std::error_code ec;
    fs::create_directories(*opt.output, ec);
    const fs::path temp = levels::MakeTempDir("variants");
    if (!fs::is_directory(*opt.output, ec) || temp.empty()) {
        Log::Error("variants: cannot make the folder " + opt.output->string());
        return kExitUsage;
    }
    // Starts with every level of the file, not just the asked ones, so that an image matching an
    // unasked level is turned down as well.
    std::vector<Level> seen = levels, made;
    std::vector<solver::Solution> answers;
    int tried = 0, same = 0, unplayable = 0;
    for (int n : numbers) {
        const std::vector<solver::Variant> vs = solver::NewVariants(levels[static_cast<size_t>(n - 1)], seen);
        // Three images are counted per level, and those NewVariants does not return count as
        // already there: when two come back, `tried` grows by 3 and `same` by 1.
        tried += 3;
        same += 3 - static_cast<int>(vs.size());
        for (const solver::Variant& v : vs) {
            // Recorded before it is known to be playable, so a later image with the same layout is
            // not taken up again even if this one fails.
            seen.push_back(v.level);
            solver::Board board;
            if (!CheckLevels({v.level}).empty() || !solver::MakeBoard(v.level, shapes, sizes, board, nullptr)) {
                ++unplayable;
                continue;
            }
            solver::Options o = solver::GeneratorSearch();
            o.accept = [&](const solver::Solution& s) { return solver::MakeScript(board, s).ok; };
            const solver::Solution s = solver::Solve(board, o);
            std::vector<Level> one{v.level};
            levels::Replayer replayer(one, resources);
            const fs::path answer = temp / "level1.json";
            // The order matters: the script is made only for a solved board, and played only once
            // its file is written. An answer without corners is turned down too.
            if (!s.solved || s.cornerCount == 0 ||
                !WriteFileAtomic(answer, solver::MakeScript(board, s).text, &error) ||
                !replayer.Play(1, answer).empty()) {
                ++unplayable;
                continue;
            }
            const std::string name = "Level" + std::to_string(*first + static_cast<int>(made.size()));
            if (!WriteOutput(*opt.output / (name + ".json"), solver::TemplateText(v.level, name), &error,
                             OutputFor("variants", false))) {
                Log::Error(error);
                RemoveScratchDir(temp);
                return kExitFailed;
            }
            made.push_back(v.level);
            answers.push_back(s);
            Log::Info(name + ": variant, " + std::to_string(v.level.stations.size()) + " paths, " +
                      std::to_string(v.level.betweenStations.size()) + " stops, " +
                      std::to_string(v.level.obstacles.size()) + " obstacles, " + std::to_string(s.cornerCount) +
                      " corners, " + Fixed(s.difficulty, 1) + " difficulty, " + Fixed(s.clearance, 2) +
                      " clearance, style " + v.how + " of level " + std::to_string(n));
        }
    }
    RemoveScratchDir(temp);
    // When the loop has run through, each image has landed in one count: 12 tried could split into
    // 3 not new, 2 not answered or played, and 7 kept.
    Log::Info("variants: " + std::to_string(tried) + " mirror images, " + std::to_string(same) +
              " not new (a station or obstacle layout already there), " + std::to_string(unplayable) +
              " not answered or not played, " + std::to_string(made.size()) + " kept");
    Log::Info(solver::MeasureVariety(made, answers).Line());
    return 0;
}

// Per stop of each level: which roads can hold it, by the solver with the
// stop given to one road at a time. "only road N" is a proof: every other
// road's search ran to its end without an answer.
int RunReach(const fs::path& resources, const Options& opt) {
    // Each stop gets one line: either a proof that a single road remains, or a list of what is
    // known per road. The findings go to the log alone, so -o is refused rather than ignored.
    if (opt.output) return Usage("reach writes no files");
    std::vector<Level> levels;
    std::vector<int> numbers;
    int rc = 0;
    if (!ReadNumbered(resources, opt, "reach", levels, numbers, rc)) return rc;
    Scene scene;
    solver::ObstacleShapes shapes;
    solver::Sizes sizes;
    std::string error;
    if (!solver::LoadShapes(solver::ObstacleTypes(levels), shapes, sizes, &error)) {
        Log::Error("reach: " + error);
        return kExitUsage;
    }
    for (int n : numbers) {
        solver::Board board;
        if (!solver::MakeBoard(levels[static_cast<size_t>(n - 1)], shapes, sizes, board, &error)) {
            Log::Error("reach: level " + std::to_string(n) + ": " + error);
            return kExitFailed;
        }
        for (size_t stop = 0; stop < board.stops.size(); ++stop) {
            // As the generator asks: answers the game can play.
            solver::Options o = solver::ProofSearch();
            o.accept = [&](const solver::Solution& s) { return solver::MakeScript(board, s).ok; };
            const std::vector<solver::Solution> per = solver::RoadsThatCanHold(board, stop, o);
            const int only = solver::OnlyRoad(per);
            const std::string tag = "level " + std::to_string(n) + " ";
            if (only >= 0 && per.size() > 1) {  // (with one road it proves nothing)
                std::vector<std::string> why;
                for (const solver::Solution& s : per) why.push_back(s.reason);
                Log::Info(tag + LoneLine(board, stop, only, why));
                continue;
            }
            std::string roads;
            // A road with an answer is printed bare, " no" means its search was completed without
            // one, and " unknown" means the search did not cover everything. Example: "1, 2 no, 3
            // unknown".
            for (size_t p = 0; p < per.size(); ++p)
                roads += std::string(roads.empty() ? "" : ", ") + std::to_string(board.paths[p].number) +
                         (per[p].solved        ? ""
                          : per[p].searchedAll ? " no"
                                               : " unknown");
            char at[64];
            std::snprintf(at, sizeof at, "(%.1f, %.1f)", board.stops[stop].x, board.stops[stop].y);
            Log::Info(tag + "stop " + std::to_string(stop + 1) + " at " + at + ": roads " + roads);
        }
    }
    return 0;
}

// The daily board of one date (board and answer), or a summary line for
// each of `--days` dates from it.
int RunDaily(const Options& opt) {
    if (opt.positional.size() != 1) return Usage("daily takes one date, YYYY-MM-DD");
    auto date = custom::ParseDate(opt.positional[0]);
    if (!date) return Usage("daily: \"" + opt.positional[0] + "\" is not a date (YYYY-MM-DD)");
    auto days = LevelNumber(opt.days.value_or("1").string(), 366);
    if (!days) return Usage("--days: not a number from 1 to 366");
    Scene scene;
    custom::BoardRules rules;
    std::string error;
    if (!custom::LoadBoardRules(rules, &error)) {
        Log::Error("daily: " + error);
        return kExitUsage;
    }
    bool all = true;
    for (int i = 0; i < *days; ++i) {
        // Going through a day number lets the offset cross month ends: 31 January with i = 1 gives
        // 1 February. Offset 0 is the given date itself.
        const custom::Date d = custom::DateOfDay(custom::DayNumber(*date) + i);
        auto board = custom::MakeDaily(d, rules);
        if (!board) {
            Log::Error("daily " + custom::FormatDate(d) + ": no board");
            all = false;
            continue;
        }
        bool solvable = false;
        Log::Info(custom::DailySummary(*board, rules, &solvable));
        all = all && solvable;
        // Board and answer are printed in full only for a single date; a longer range stays at one
        // summary line per date. They go straight to stdout rather than through the log.
        if (*days == 1) {
            std::fputs(("board:\n" + WriteLevel(board->level) + "\n").c_str(), stdout);
            std::fputs(("answer:\n" + custom::DailyAnswer(*board, rules)).c_str(), stdout);
        }
    }
    return all ? 0 : kExitFailed;
}

// Levels of a level file (all, or the numbers given) as one ".trackdraw" file.
int RunShare(const fs::path& resources, const Options& opt) {
    if (!opt.output) return Usage("share needs -o FILE");
    const fs::path file = opt.levels.value_or(resources / "Json" / "level" / "level.json");
    FileRead text = ReadFile(file, FileKind::Resource);
    if (!text.ok()) {
        Log::Error("share: cannot read " + text.error);
        return kExitUsage;
    }
    LevelReadResult read = ReadAnyLevels(text.text, file);
    if (!read.ok()) {
        Log::Error("share: " + read.error);
        return kExitUsage;
    }
    std::vector<Level> chosen;
    // Levels go out in the order the numbers were typed, repeats included: "3 1 3" gives a file of
    // three levels.
    for (const std::string& arg : opt.positional) {
        auto n = LevelNumber(arg, static_cast<int>(read.levels.size()));
        if (!n) return Usage("share: \"" + arg + "\" is not a level number of " + file.string());
        chosen.push_back(read.levels[static_cast<size_t>(*n - 1)]);
    }
    // A bad number has already returned by now, so an empty list means no numbers were given and
    // the whole file is shared.
    if (chosen.empty()) chosen = read.levels;
    std::string error;
    if (!WriteOutput(*opt.output, custom::WriteShared(chosen), &error, OutputFor("share"))) {
        Log::Error(error);
        return kExitFailed;
    }
    Log::Info("share: " + std::to_string(chosen.size()) + " levels written to " + opt.output->string());
    return 0;
}

// Checks a ".trackdraw" file as the game does and keeps its boards among
// the player's own in a data folder — all of them or none.
int RunImport(const Options& opt) {
    if (opt.positional.size() != 1) return Usage("import takes one file");
    if (!opt.dataDir) return Usage("import needs --data-dir DIR");
    Scene scene;
    custom::BoardRules rules;
    std::string error;
    if (!custom::LoadBoardRules(rules, &error)) {
        Log::Error("import: " + error);
        return kExitUsage;
    }
    custom::MyLevels mine(*opt.dataDir);
    // Load comes before Import, and a failed load ends the command, so nothing is added on top of
    // a list that could not be read.
    if (!mine.Load(&error)) {
        Log::Error("import: " + error);
        return kExitFailed;
    }
    const int added = mine.Import(opt.positional[0], rules, &error);
    // A negative count stands for a refusal. Zero does not: it reports "0 boards added" and exits
    // with 0.
    if (added < 0) {
        Log::Error("import: refused: " + error);
        return kExitFailed;
    }
    Log::Info("import: " + std::to_string(added) + " boards added, " + std::to_string(mine.Levels().size()) + " in " +
              mine.LevelFile().string());
    return 0;
}

}  // namespace

// Sets up logging, scratch cleanup and the component registry, parses the command line, fixes the
// resource root, marks the inputs as protected, and then hands over to one command, whose return
// value is the exit code. The commands lean on this order: those that build a Scene and load
// templates need the components registered and the root set first.
int main(int argc, char** argv) {
    RouteLog();
    // A stopped run leaves no scratch folder behind; what a killed one left is swept.
    RemoveScratchOnSignals();
    SweepStaleScratchDirs();
    RegisterEngineComponents();
    RegisterGameComponents();
    Options opt;
    std::string argsError;
    // Help and version end here, before the resources are looked for, so they work without any.
    // They print to stdout with exit 0, while a bad line prints the usage text to stderr with exit
    // 2.
    switch (levels::ParseArgs(std::vector<std::string>(argv + 1, argv + argc), opt, argsError)) {
        case levels::Parsed::Help: std::fputs(kUsage, stdout); return 0;
        case levels::Parsed::Version: std::fputs("trackdraw-levels " TD_VERSION "\n", stdout); return 0;
        case levels::Parsed::Bad: return Usage(argsError);
        case levels::Parsed::Run: break;
    }

    fs::path resources = ResourcesDir(opt.resources.value_or(fs::path()), argv[0]);
    std::error_code ec;
    if (!fs::is_directory(resources, ec)) {
        Log::Error("trackdraw-levels: resources folder " + resources.string() + " not found");
        return kExitUsage;
    }
    // Made absolute because the path is passed on, in render even to another program, and should
    // not depend on the working directory there.
    resources = fs::absolute(resources, ec);
    Resources::SetRoot(resources);
    // Inputs are never outputs; an installed program's content is never written.
    ProtectOutputFolder(InstalledContentDir(argv[0]));
    if (opt.levels) ProtectOutputFile(*opt.levels);
    // Positionals are registered without asking what they mean: for check and import they are the
    // input file, while `solve 3` registers a file named 3. It happens before the dispatch because
    // the commands test and write their outputs themselves.
    for (const std::string& p : opt.positional) ProtectOutputFile(p);
    if (opt.solutions) ProtectOutputFolder(*opt.solutions);

    if (opt.command == "export") {
        if (!opt.positional.empty()) return Usage("export takes no arguments");
        return RunExport(resources, opt);
    }
    if (opt.command == "region") {
        if (!opt.positional.empty() || opt.output) return Usage("region takes no arguments");
        return RunRegion();
    }
    if (opt.command == "check") return RunCheck(resources, opt);
    if (opt.command == "render") return RunRender(resources, opt);
    if (opt.command == "solve") return RunSolve(resources, opt);
    if (opt.command == "generate") return RunGenerate(resources, opt);
    if (opt.command == "daily") return RunDaily(opt);
    if (opt.command == "variants") return RunVariants(resources, opt);
    if (opt.command == "reach") return RunReach(resources, opt);
    if (opt.command == "share") return RunShare(resources, opt);
    if (opt.command == "import") return RunImport(opt);
    // The name is never empty here, as ParseArgs refuses a line without a command.
    return Usage("unknown command " + opt.command);
}
