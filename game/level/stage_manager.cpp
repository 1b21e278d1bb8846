#include "level/stage_manager.h"

#include "files/files.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/log.h"
#include "files/resources.h"
#include "files/settings.h"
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

    std::string why;
    if (const TextLoader& loader = Context::Current().Get<LevelSource>().loader) {
        if (auto text = loader(path)) pack_ = LevelPack::FromText(std::move(*text), path);
    } else if (auto file = Resources::Resolve(path, {".json", ".txt", ""}, &why)) {
        pack_ = LevelPack::FromFile(*file, path, why);
    }
    if (!pack_) {
        loadError_ = path + ": level file missing or unreadable" + (why.empty() ? "" : " (" + why + ")");
    } else {
        // Only as far as the level on the board: the content check of every
        // level is the level tool's (`trackdraw-levels check`).
        faultLogged_ = true;  // a fault found now is the load error, said once below
        const int at = FrontierIndex();
        std::string bad;
        if (!pack_->Fault().empty())
            loadError_ = pack_->Fault();  // the file breaks off before the board's level, or is cut short
        else if (!pack_->Get(at, bad))
            loadError_ = std::move(bad);
        else
            current_ = at;
        faultLogged_ = !loadError_.empty();
    }
    if (!loadError_.empty()) {
        Log::Error(loadError_);
        pack_.reset();
    }
}

int StageManager::FrontierIndex() const {
    if (!pack_) return 0;
    if (pack_->Has(stage)) return stage;
    const int n = Count();
    return n > 0 ? stage % n : 0;
}

void StageManager::LogNewFault() const {
    if (faultLogged_ || !pack_ || pack_->Fault().empty()) return;
    faultLogged_ = true;
    Log::Error(pack_->Fault());
}

int StageManager::Count() const {
    if (!pack_) return 0;
    const int n = pack_->Count();
    LogNewFault();  // found past the board's level: the levels before it stay playable
    return n;
}

const Level& StageManager::CurrentStage() const {
    static const Level kNoLevel;
    const Level* level = LevelAt(current_);
    return level ? *level : kNoLevel;
}

bool StageManager::CurrentPlayable(std::string& error) const {
    if (!pack_) {
        error = loadError_;
        return false;
    }
    if (LevelAt(current_)) return true;
    pack_->Get(current_, error);  // the reason, which LevelAt has logged
    return false;
}

const Level* StageManager::LevelAt(int index) const {
    if (!pack_ || index < 0) return nullptr;
    std::string bad;
    const Level* level = pack_->Get(index, bad);
    if (!level) {
        const auto at = static_cast<std::size_t>(index);
        if (refusalLogged_.size() <= at) refusalLogged_.resize(at + 1, false);
        if (!refusalLogged_[at]) Log::Error(bad);  // once per level: pictures ask every frame
        refusalLogged_[at] = true;
    }
    LogNewFault();
    return level;
}

const std::vector<Level>& StageManager::Levels() const {
    if (!allRead_ && pack_) {
        const int n = Count();
        all_.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const Level* level = LevelAt(i);
            all_.push_back(level ? *level : Level{});
        }
    }
    allRead_ = true;
    return all_;
}

void StageManager::NextStage() {
    if (stage < kMaxStage) {
        ++stage;
        if (pack_) current_ = FrontierIndex();
    } else if (pack_) {
        current_ = pack_->Has(current_ + 1) ? current_ + 1 : 0;  // the counter is full: the board still moves on
    }
    Settings& settings = Settings::Current();
    settings.SetInt(stage_key, stage);
    settings.Save();
}

bool StageManager::OnFrontier() const { return pack_ && current_ == FrontierIndex(); }

LevelState StageManager::StateOf(int index) const {
    if (index < stage) return LevelState::Done;
    return index == stage ? LevelState::Next : LevelState::Locked;
}

bool StageManager::PlayLevel(int index) {
    if (index < 0 || !pack_ || !pack_->Has(index) || StateOf(index) == LevelState::Locked) return false;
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
    if (!pack_) return false;
    const int done = current_;
    const bool last = !pack_->Has(done + 1);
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
        current_ = last && stage < kMaxStage ? FrontierIndex() : last ? 0 : done + 1;
        settings.Save();
    }
    return last;
}

void StageManager::SetTutorialFinish() { Settings::Current().SetInt(tutorial_finish, 1); }

bool StageManager::IsTutorialFinish() const { return Settings::Current().GetInt(tutorial_finish, 0) == 1; }

void StageManager::printLevel(const Level& level) const { Log::Info(WriteLevel(level)); }

}  // namespace td
