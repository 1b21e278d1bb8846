// trackdraw-levels: level authoring commands.
//   export [--resources DIR] [-o FILE]   level templates -> level file
//   region [--resources DIR]             region report of the level templates
//   check  [--resources DIR] [--solutions DIR] [FILE]
//                                        validates the level file
//   render [--resources DIR] N -o FILE   picture of level N as laid out
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "level/level.h"
#include "level/load_level.h"
#include "replay.h"

namespace fs = std::filesystem;
using namespace td;

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char* kUsage =
    "usage: trackdraw-levels export [--resources DIR] [-o FILE]\n"
    "       trackdraw-levels region [--resources DIR]\n"
    "       trackdraw-levels check [--resources DIR] [--solutions DIR] [FILE]\n"
    "       trackdraw-levels render [--resources DIR] N -o FILE\n";

struct Options {
    std::string command;
    std::optional<fs::path> resources;
    std::optional<fs::path> output;
    std::optional<fs::path> solutions;
    std::vector<std::string> positional;
};

int Usage(const std::string& why) {
    std::fprintf(stderr, "trackdraw-levels: %s\n%s", why.c_str(), kUsage);
    return kExitUsage;
}

// Report lines on stdout, problems on stderr.
void RouteLog() {
    Log::SetSink([](LogLevel level, const std::string& line) {
        std::FILE* out = level >= LogLevel::Warn ? stderr : stdout;
        std::fprintf(out, "%s\n", line.c_str());
        std::fflush(out);
    });
}

int RunExport(const fs::path& resources, const Options& opt) {
    fs::path out = opt.output.value_or(resources / "Json" / "level" / "level.json");
    Scene scene;
    LoadLevel* tool = scene.CreateObject("LoadLevel")->AddComponent<LoadLevel>();
    if (!tool->Load()) return kExitFailed;
    std::string error;
    if (!WriteFileAtomic(out, tool->json, &error)) {
        Log::Error("export: " + error);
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

int RunCheck(const fs::path& resources, const Options& opt) {
    if (opt.positional.size() > 1) return Usage("check takes one level file");
    fs::path file = opt.positional.empty() ? resources / "Json" / "level" / "level.json" : fs::path(opt.positional[0]);
    auto text = ReadFileText(file);
    if (!text) {
        Log::Error("check: cannot read " + file.string());
        return kExitFailed;
    }
    LevelReadResult read = ReadLevels(*text, file.string());
    if (!read.ok()) {
        Log::Error("check: " + read.error);
        return kExitFailed;
    }
    std::vector<LevelProblem> problems = CheckLevels(read.levels);
    for (const LevelProblem& p : problems) Log::Error("level " + std::to_string(p.level) + ": " + p.reason);

    fs::path solutions = opt.solutions.value_or(resources.parent_path() / "tests" / "solutions");
    levels::ReplayOutcome replay = levels::ReplaySolutions(read.levels, resources, solutions);
    if (!replay.available) {
        Log::Info("replay: not available");
    } else {
        for (const LevelProblem& p : replay.problems)
            Log::Error("level " + std::to_string(p.level) + ": replay: " + p.reason);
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
    const std::string& arg = opt.positional[0];
    int n = 0;
    size_t used = 0;
    try {
        n = std::stoi(arg, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != arg.size() || n < 1) return Usage("render: \"" + arg + "\" is not a level number");

    const fs::path file = resources / "Json" / "level" / "level.json";
    auto text = ReadFileText(file);
    if (!text) {
        Log::Error("render: cannot read " + file.string());
        return kExitFailed;
    }
    LevelReadResult read = ReadLevels(*text, file.string());
    if (!read.ok()) {
        Log::Error("render: " + read.error);
        return kExitFailed;
    }
    if (static_cast<size_t>(n) > read.levels.size()) {
        Log::Error("render: level " + arg + " does not exist (" + std::to_string(read.levels.size()) + " levels)");
        return kExitFailed;
    }

    std::error_code ec;
    const fs::path out = fs::absolute(*opt.output, ec);
    const fs::path temp = levels::MakeTempDir("render");
    if (temp.empty()) {
        Log::Error("render: cannot make a temporary folder");
        return kExitFailed;
    }
    fs::remove(out, ec);  // so a stale picture never passes for a new one
    levels::RunResult run = levels::RunProgram(
        levels::GameProgram(),
        {"--headless", "--resources", resources.string(), "--data-dir", (temp / "data").string(), "--stage",
         std::to_string(n), "--max-seconds", "0.1", "--screenshot", out.string()},
        temp / "render.log", 60);
    fs::remove_all(temp, ec);
    if (!run.started || run.exitStatus != 0 || !fs::is_regular_file(out, ec)) {
        std::string why = !run.started ? run.error : run.exitStatus != 0 ? "exit " + std::to_string(run.exitStatus) : "no picture written";
        if (run.started && !run.error.empty()) why += " (" + run.error + ")";
        Log::Error("render: level " + arg + ": " + why);
        return kExitFailed;
    }
    Log::Info("render: level " + arg + " written to " + out.string());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    RouteLog();
    Options opt;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::optional<fs::path>& slot) {
            if (i + 1 >= args.size()) return false;
            slot = fs::path(args[++i]);
            return true;
        };
        if (a == "--resources") {
            if (!value(opt.resources)) return Usage("--resources needs a folder");
        } else if (a == "-o" || a == "--output") {
            if (!value(opt.output)) return Usage("-o needs a file");
        } else if (a == "--solutions") {
            if (!value(opt.solutions)) return Usage("--solutions needs a folder");
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("unknown option " + a);
        } else if (opt.command.empty()) {
            opt.command = a;
        } else {
            opt.positional.push_back(a);
        }
    }
    if (opt.command.empty()) return Usage("no command");

    fs::path resources = opt.resources.value_or(Resources::DefaultRoot(argv[0]));
    std::error_code ec;
    if (!fs::is_directory(resources, ec)) {
        Log::Error("trackdraw-levels: resources folder " + resources.string() + " not found");
        return kExitUsage;
    }
    resources = fs::absolute(resources, ec);
    Resources::SetRoot(resources);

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
    return Usage("unknown command " + opt.command);
}
