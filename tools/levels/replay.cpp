/*
 * Plays stored solutions through the real game program and judges each run from the events it
 * writes. The replayer first finds the game, makes a temporary folder and settles which resources
 * to use; a failure there is kept as text and returned by later plays. Each play starts the game
 * headless as a child process, waits for it under a real-time limit, then checks the event file
 * against the level's stations and the exit status. Verdicts are strings, where empty means the
 * solution passed. The temporary folder holds the data, logs and events of each run and goes away
 * with the replayer.
 */
#include "replay.h"

#include <pthread.h>
#include <csignal>

#include "files/scratch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "base/log.h"
#include "files/files.h"
#include "files/read_file.h"

extern char** environ;

namespace td::levels {
namespace fs = std::filesystem;

namespace {

constexpr int kGameSeconds = 120;  // game time a solution may take
constexpr int kRealSeconds = 120;  // real time before a hung run is killed

// Last non-empty line of a run's output, for the report.
std::string LastLine(const fs::path& logFile) {
    std::istringstream in(ReadFile(logFile, FileKind::Log).text);
    std::string line, last;
    // Lines starting with "[info]" are passed over too, so output made only of those gives an
    // empty string.
    while (std::getline(in, line))
        if (!line.empty() && line.rfind("[info]", 0) != 0) last = line;
    return last;
}

// Expects the status as RunProgram encodes it, with a signal death stored as 128 plus the signal
// number: 137 reads as signal 9, while 128 itself is still a plain exit.
std::string ExitReason(int status) {
    if (status == 3) return "exit 3 (time ran out before the next level)";
    if (status > 128) return "killed by signal " + std::to_string(status - 128);
    return "exit " + std::to_string(status);
}

// The run must go level_start, ready true, one train_run per path,
// level_finished, next_level, in that order, and exit 0.
std::string JudgeRun(const Level& level, int stage, int exitStatus, std::string_view events) {
    std::map<int, int> runs;  // path number -> train_run count
    // Seeding each path with 0 lets the map answer two questions later: a missing key is a path
    // the level lacks, and a count still at 0 is a train that never ran. Stations sharing a type
    // share one entry, so they expect one train between them.
    for (const Station& s : level.stations) runs[s.type] = 0;
    // Up to kRunning the value names what the run is waiting for, not what it has done:
    // level_start moves it to kReady, and ready moves it to kRunning. kFinished means
    // level_finished was seen and next_level is awaited.
    enum Stage { kStart, kReady, kRunning, kFinished, kNext } reached = kStart;
    bool sawStart = false, sawReady = false, sawFinished = false, sawNext = false;
    std::istringstream in{std::string(events)};
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        nlohmann::json e;
        std::string error;
        if (!ParseJson(line, e, error) || !e.is_object())
            return "events: unreadable line \"" + line.substr(0, 80) + "\"";
        const std::string name = e.value("event", "");
        if (sawNext) break;  // the next level's events follow
        // A level_start after the first matches no branch and is ignored, as are unknown events
        // and those that come too early, such as level_finished before ready. The early ones then
        // show up as a missing step at the end.
        if (name == "level_start" && !sawStart) {
            if (e.value("stage", -1) != stage)
                return "level_start names stage " + std::to_string(e.value("stage", -1)) + ", expected " +
                       std::to_string(stage);
            sawStart = true;
            reached = kReady;
        } else if (name == "ready" && sawStart && !sawReady && e.value("value", false)) {
            sawReady = true;
            reached = kRunning;
        } else if (name == "train_run") {
            if (!sawReady) return "a train ran before the board was ready";
            const int path = e.value("path", -1);
            // This lookup has to come before runs[path] below, which would insert an unknown path
            // and make it look like one of the level's own.
            if (!runs.count(path)) return "train_run for path " + std::to_string(path) + ", which this level lacks";
            if (++runs[path] > 1) return "the train of path " + std::to_string(path) + " ran twice";
        } else if (name == "level_finished" && sawReady) {
            for (auto& [path, count] : runs)
                if (count == 0) return "level_finished before the train of path " + std::to_string(path) + " ran";
            sawFinished = true;
            reached = kFinished;
        } else if (name == "next_level" && sawFinished) {
            sawNext = true;
            reached = kNext;
        }
    }
    std::string missing;
    switch (reached) {
        case kStart: missing = "no level_start event"; break;
        case kReady: missing = "the board never became ready"; break;
        case kRunning: {
            // The map is ordered, so the lowest path number without a run is the one named. Only
            // when all trains ran is the missing level_finished itself the complaint.
            for (auto& [path, count] : runs)
                if (count == 0)
                    return "the train of path " + std::to_string(path) + " never ran" +
                           (exitStatus != 0 ? ", " + ExitReason(exitStatus) : "");
            missing = "no level_finished event";
            break;
        }
        case kFinished: missing = "no next_level event"; break;
        case kNext: break;
    }
    if (!missing.empty()) return missing + (exitStatus != 0 ? ", " + ExitReason(exitStatus) : "");
    // A complete event sequence still fails if the game then exits with a non-zero status.
    if (exitStatus != 0) return ExitReason(exitStatus);
    return {};
}

// Resources to play `levels` with: the given folder when its level file
// already holds them, else a copy whose level file does.
fs::path ResourcesFor(const std::vector<Level>& levels, const fs::path& resources, const fs::path& temp,
                      std::string& error) {
    const fs::path shipped = resources / "Json" / "level" / "level.json";
    LevelReadResult read = ReadLevels(ReadFile(shipped, FileKind::Resource).text, shipped.string());
    // Parsed levels are compared, not file text, so a difference in layout alone does not force a
    // copy.
    if (read.ok() && read.levels == levels) return resources;
    const fs::path copy = temp / "resources";
    std::error_code ec;
    fs::copy(resources, copy, fs::copy_options::recursive, ec);
    if (ec) {
        error = "cannot copy " + resources.string() + ": " + ec.message();
        // An empty path signals failure, with the reason left in error.
        return {};
    }
    if (!WriteFileAtomic(copy / "Json" / "level" / "level.json", WriteLevels(levels), &error)) return {};
    return copy;
}

}  // namespace

// Looks for the game beside the running executable, found through Linux's /proc, so the working
// directory does not matter. Empty if the link cannot be read.
fs::path GameProgram() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return self.parent_path() / "trackdraw";
}

fs::path MakeTempDir(std::string_view tag) { return MakeScratchDir(tag); }

// Blocks until the child has ended. A failed spawn leaves started false with the reason in error;
// after that, exitStatus carries the exit code or 128 plus the signal.
RunResult RunProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& logFile,
                     int limitSeconds) {
    RunResult result;
    std::vector<std::string> argStore;
    argStore.push_back(program.string());
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once argStore is complete, because a growing vector moves its
    // strings and would leave them dangling. The environment below follows the same order.
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The child draws off screen whatever the caller's display.
    std::vector<std::string> envStore;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0) envStore.emplace_back(*e);
    envStore.emplace_back("SDL_VIDEODRIVER=dummy");
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = logFile.string();
    // The actions run in the child in the order added, so stdout is the log before stderr is
    // duplicated from it. Both then share one file offset and do not overwrite each other.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // A stop signal between the spawn and the child being known would leave
    // a child writing into scratch folders already removed: the signals wait
    // until it is known; the child starts with the mask the tool had.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setsigmask(&attr, &before);
    // Without this flag the mask set above is ignored and the child would inherit the blocked
    // signals.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, which is why rc and not errno goes to strerror
    // below.
    const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) SetScratchChild(pid);
    // Must follow SetScratchChild: a stop signal held back meanwhile is delivered as soon as the
    // old mask returns.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (rc != 0) {
        result.error = "cannot run " + program.string() + ": " + std::strerror(rc);
        return result;
    }
    result.started = true;
    // Clears the registered child on every return below, since a reaped pid may be reused by an
    // unrelated process.
    struct ChildGone {
        ~ChildGone() { SetScratchChild(0); }
    } gone;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    int status = 0;
    bool killed = false;
    for (;;) {
        // WNOHANG makes this return 0 while the child runs, so the loop gets to check the
        // deadline.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) {
            result.error = std::string("waitpid: ") + std::strerror(errno);
            return result;
        }
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            // The loop carries on after the kill until waitpid collects the child, so no zombie
            // stays behind; the flag keeps the signal from being sent again.
            kill(pid, SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitStatus = 128 + WTERMSIG(status);
    if (killed)
        result.error = "still running after " + std::to_string(limitSeconds) + " s, killed";
    else if (result.exitStatus != 0)
        result.error = LastLine(logFile);
    return result;
}

// Each step needs the one before it, and an early return leaves playRes_ empty, which Play takes
// as the sign to hand back error_.
Replayer::Replayer(const std::vector<Level>& levels, const fs::path& resources) : levels_(levels) {
    game_ = GameProgram();
    if (game_.empty() || access(game_.c_str(), X_OK) != 0) {
        error_ = "no game program at " + game_.string() + " to replay with";
        return;
    }
    temp_ = MakeTempDir("replay");
    if (temp_.empty()) {
        error_ = "cannot make a temporary folder";
        return;
    }
    playRes_ = ResourcesFor(levels, resources, temp_, error_);
}

Replayer::~Replayer() { RemoveScratchDir(temp_); }

// Levels count from 1, so n must lie between 1 and the number of levels: level 1 is judged against
// levels_[0].
std::string Replayer::Play(int n, const fs::path& solution) {
    if (playRes_.empty()) return error_;
    std::error_code ec;
    const std::string tag = "level" + std::to_string(n);
    if (!fs::is_regular_file(solution, ec)) return "no solution " + solution.string();
    const fs::path data = temp_ / (tag + "-data");
    const fs::path events = temp_ / (tag + "-events.jsonl");
    // Playing the same level again must not start from data an earlier run saved.
    fs::remove_all(data, ec);
    fs::create_directories(data, ec);
    RunResult run = RunProgram(game_,
                               {"--headless", "--resources", playRes_.string(), "--data-dir", data.string(), "--stage",
                                std::to_string(n), "--input", solution.string(), "--events", events.string(), "--until",
                                "next", "--max-seconds", std::to_string(kGameSeconds)},
                               temp_ / (tag + ".log"), kRealSeconds);
    if (!run.started) return run.error;
    std::string verdict =
        JudgeRun(levels_[static_cast<size_t>(n - 1)], n, run.exitStatus, ReadFile(events, FileKind::Log).text);
    // The run's own error only adds detail to a failure. A game hanging after its last train gives
    // "no level_finished event, killed by signal 9 (still running after 120 s, killed)".
    if (!verdict.empty() && !run.error.empty()) verdict += " (" + run.error + ")";
    return verdict;
}

ReplayOutcome ReplaySolutions(const std::vector<Level>& levels, const fs::path& resources, const fs::path& solutions) {
    ReplayOutcome out;
    out.available = true;
    // One replayer serves all levels, so resources are copied at most once. If its setup failed,
    // each level is listed with that same error.
    Replayer replayer(levels, resources);
    for (size_t i = 0; i < levels.size(); ++i) {
        const int n = static_cast<int>(i + 1);
        std::string verdict = replayer.Play(n, solutions / ("level" + std::to_string(n) + ".json"));
        if (!verdict.empty()) out.problems.push_back({n, std::move(verdict)});
    }
    Log::Info("replay: " + std::to_string(levels.size()) + " levels played, " + std::to_string(out.problems.size()) +
              " failed");
    return out;
}

}  // namespace td::levels
