#include "level/stage_manager.h"

#include "files/files.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/log.h"
#include "files/resources.h"
#include "files/settings.h"
#include "level/level_content.h"
#include "level/load_level.h"
#include "scene/context.h"

namespace td {
namespace {

// Where a context's level file comes from (a test serves its own text).
struct LevelSource {
    StageManager::TextLoader loader;
    static LevelSource* MakeForContext() { return new LevelSource(); }
};

}  // namespace

StageManager& StageManager::Instance() { return Context::Current().Get<StageManager>(); }

void StageManager::ResetForTests() { Context::Current().Drop<StageManager>(); }

void StageManager::SetLevelTextLoader(TextLoader loader) {
    Context::Current().Get<LevelSource>().loader = std::move(loader);
}

StageManager::StageManager() {
    int stored = Settings::Current().GetInt(stage_key, 0);
    // The counter only ever grows from 0; a hand-edited value must not make
    // the remainder negative or the level number overflow.
    if (stored < 0 || stored > kMaxStage) {
        Log::Warn("stored \"" + stage_key + "\" " + std::to_string(stored) + " is out of range; using " +
                  std::to_string(stored < 0 ? 0 : kMaxStage));
        stored = stored < 0 ? 0 : kMaxStage;
    }
    stage = stored;

    const std::string fileName = path;
    const TextLoader& loader = Context::Current().Get<LevelSource>().loader;
    std::string why;
    std::optional<std::string> text = loader ? loader(path) : Resources::LoadText(path, &why);
    if (!text) {
        loadError_ = fileName + ": level file missing or unreadable" + (why.empty() ? "" : " (" + why + ")");
    } else {
        LevelReadResult result = ReadLevels(*text, fileName);
        if (!result.ok()) {
            loadError_ = std::move(result.error);
        } else if (auto problems = RefusedLevelProblems(result.levels, TemplatesUnderResourceRoot());
                   !problems.empty()) {
            // Refused like a corrupt file, for what the level tool's check
            // refuses: no board could be laid out, or one would never finish
            // (a stop off the board, two paths on one station).
            loadError_ =
                fileName + ": level " + std::to_string(problems.front().level) + ": " + problems.front().reason;
        } else {
            levels = std::move(result.levels);
        }
    }
    if (!loadError_.empty()) Log::Error(loadError_);
    if (!levels.empty()) current_ = stage % Count();
}

const Level& StageManager::CurrentStage() const {
    static const Level kNoLevel;
    if (levels.empty()) return kNoLevel;
    return levels[static_cast<size_t>(current_) % levels.size()];
}

void StageManager::NextStage() {
    if (stage < kMaxStage) {
        ++stage;
        if (!levels.empty()) current_ = stage % Count();
    } else if (!levels.empty()) {
        current_ = (current_ + 1) % Count();  // the counter is full: the board still moves on
    }
    Settings& settings = Settings::Current();
    settings.SetInt(stage_key, stage);
    settings.Save();
}

bool StageManager::OnFrontier() const { return !levels.empty() && current_ == stage % Count(); }

LevelState StageManager::StateOf(int index) const {
    if (index < stage) return LevelState::Done;
    return index == stage ? LevelState::Next : LevelState::Locked;
}

bool StageManager::PlayLevel(int index) {
    if (index < 0 || index >= Count() || StateOf(index) == LevelState::Locked) return false;
    current_ = index;
    return true;
}

namespace {
std::string BestKey(int index) { return "best_time_" + std::to_string(index + 1); }
// 1: finished, every time with hints; 0: finished once without; absent: no
// finish recorded (or one from before hints were counted).
std::string HintFinishKey(int index) { return "hint_finish_" + std::to_string(index + 1); }
std::string RunKey(int index) { return "best_run_" + std::to_string(index + 1); }
}  // namespace

std::string StageManager::BestRun(int index) const { return Settings::Current().GetString(RunKey(index)); }

void StageManager::KeepBestRun(int index, const std::string& moves) {
    Settings::Current().SetString(RunKey(index), moves);
}

int StageManager::BestTimeMs(int index) const {
    int v = Settings::Current().GetInt(BestKey(index), -1);
    return v > 0 ? v : -1;
}

long long StageManager::TotalBestMs() const {
    long long sum = 0;
    for (int i = 0; i < Count(); ++i) {
        int t = BestTimeMs(i);
        if (t < 0) return -1;
        sum += t;
    }
    return sum;
}

bool StageManager::FinishedOnlyWithHints(int index) const {
    return StateOf(index) == LevelState::Done && Settings::Current().GetInt(HintFinishKey(index), -1) == 1;
}

bool StageManager::CompleteCurrent(int milliseconds, bool withHints) {
    if (levels.empty()) return false;
    const int done = current_;
    const bool last = done + 1 == Count();
    Settings& settings = Settings::Current();
    int best = BestTimeMs(done);
    if (milliseconds > 0 && (best < 0 || milliseconds < best)) settings.SetInt(BestKey(done), milliseconds);
    if (!withHints)
        settings.SetInt(HintFinishKey(done), 0);
    else if (settings.GetInt(HintFinishKey(done), -1) != 0)
        settings.SetInt(HintFinishKey(done), 1);
    if (OnFrontier()) {
        NextStage();  // saves, and the board follows the counter
    } else {
        // After the last level the board returns to the frontier, unless
        // the counter is full: then it just goes round.
        current_ = last && stage < kMaxStage ? stage % Count() : (done + 1) % Count();
        settings.Save();
    }
    return last;
}

void StageManager::SetTutorialFinish() { Settings::Current().SetInt(tutorial_finish, 1); }

bool StageManager::IsTutorialFinish() const { return Settings::Current().GetInt(tutorial_finish, 0) == 1; }

void StageManager::printLevel(const Level& level) const { Log::Info(WriteLevel(level)); }

}  // namespace td
