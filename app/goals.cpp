/*
 * Decides after each frame whether the run is over and with which exit code. Start hooks listeners
 * onto the game's events, and these only set flags and counters; AfterFrame, called by the main
 * loop, reads them and returns a code to stop or nullopt to go on. Start therefore has to run
 * before the frames do. The listeners hold this object and the scene by reference, so no event may
 * be sent to them once either is gone.
 */
#include "goals.h"

#include <cstdio>

#include "files/read_file.h"
#include "level/stage_manager.h"
#include "play/game_hooks.h"
#include "play/level_entity.h"
#include "scene/game_events.h"
#include "scene/scene.h"

namespace td {

RunGoal::RunGoal(std::string until, int soak, std::filesystem::path solutions, ScriptedInput& script)
    : until_(std::move(until)), soak_(soak), solutions_(std::move(solutions)), script_(script) {}

// The solutions repeat over the shipped levels when the soak runs past them.
std::optional<std::string> RunGoal::SolutionFor(int stage, std::string& why) const {
    // The count is tested first because it is the divisor of the modulo below.
    const int count = StageManager::Instance().Count();
    if (count == 0 || stage < 1) {
        why = "(no levels)";
        return std::nullopt;
    }
    // Stages count from 1, so the modulo works on stage - 1: with 10 levels, stage 10 stays 10 and
    // stage 11 becomes 1.
    int n = (stage - 1) % count + 1;
    FileRead read = ReadFile(solutions_ / ("level" + std::to_string(n) + ".json"), FileKind::Script);
    if (!read.ok()) {
        why = "(" + read.error + ")";
        return std::nullopt;
    }
    return read.text;
}

void RunGoal::Start(Scene& scene) {
    // A goal the scene can never reach would only end at the time limit, unexplained.
    if ((until_ == "finished" || until_ == "next") && !scene.FindObjectOfType<LevelEntity>(true)) {
        App::Fail("--until " + until_ + ": the scene \"" + scene.name + "\" has no level to play");
        return;
    }
    if (soak_ > 0) {
        std::printf("soak: start rss_kb=%ld\n", App::ResidentKb());
        std::fflush(stdout);  // progress read through a pipe as it comes
        // Each new level gets its recorded solution as the script.
        GameEvents::Listen<event::LevelStart>([this, &scene](const event::LevelStart& e) {
            std::string err;
            auto text = SolutionFor(e.stage, err);
            if (!text || !soakScript_.Load(*text, err)) {
                std::fprintf(stderr, "trackdraw: soak: no usable solution for level %d %s\n", e.stage, err.c_str());
                // A listener has no exit code to return; SoakStep sees the flag after the frame
                // and ends the run.
                soakFailed_ = true;
                return;
            }
            scene.input().script = &soakScript_;
        });
        GameEvents::Listen<event::NextLevel>([this](const event::NextLevel&) {
            ++soakDone_;
            if (soakDone_ % 25 == 0) {
                std::printf("soak: levels=%d rss_kb=%ld\n", soakDone_, App::ResidentKb());
                std::fflush(stdout);
            }
        });
        // The first level was laid out before the listener existed.
        const int first = StageManager::Instance().PlayedStage();
        std::string err;
        auto text = SolutionFor(first, err);
        if (text && soakScript_.Load(*text, err)) {
            // The scene keeps a pointer, so the script is a member that outlives Start; later
            // levels load into the same object.
            scene.input().script = &soakScript_;
        } else {
            std::fprintf(stderr, "trackdraw: soak: no usable solution for level %d in %s %s\n", first,
                         solutions_.string().c_str(), err.c_str());
            soakFailed_ = true;
        }
    }
    GameEvents::Listen<event::LevelFinished>([this](const event::LevelFinished&) { sawFinished_ = true; });
    GameEvents::Listen<event::NextLevel>([this](const event::NextLevel&) { sawNext_ = true; });
}

std::optional<int> RunGoal::SoakStep(Scene& scene) {
    // A changed count is the only sign of progress, and it restarts the clock of the 120 second
    // check below.
    if (soakDone_ != soakLastDone_) {
        soakLastDone_ = soakDone_;
        soakLastProgress_ = scene.time().unscaledTime;
    }
    // Tested before the count, so a failed solution wins even when enough levels are done.
    if (soakFailed_) return App::kExitBad;
    // Past the last level the closing screen comes: the pack is played again.
    if (soakDone_ < soak_ && EndingShown(scene)) PlayPackAgain(scene);
    if (soakDone_ >= soak_) {
        std::printf("soak: end levels=%d rss_kb=%ld\n", soakDone_, App::ResidentKb());
        std::fflush(stdout);
        return App::kExitOk;
    }
    // A level whose solution no longer works would spin for ever.
    if (scene.time().unscaledTime - soakLastProgress_ > 120) {
        std::fprintf(stderr, "trackdraw: soak: level %d made no progress\n", soakDone_ + 1);
        return App::kExitTimeout;
    }
    return std::nullopt;
}

std::optional<int> RunGoal::AfterFrame(Scene& scene) {
    if (soak_ > 0)
        if (auto code = SoakStep(scene)) return code;
    if (until_.empty()) return std::nullopt;
    bool reached = false;
    if (until_ == "idle") {
        bool scriptDone = !scene.input().script || script_.Done();
        if (scriptDone && !GameBusy(scene)) {
            // -1 means not idle. The first quiet frame stores the time, say 10.0, and the goal is
            // reached at 10.25 if no busy frame resets it.
            if (idleSince_ < 0) idleSince_ = scene.time().unscaledTime;
            reached = scene.time().unscaledTime - idleSince_ >= 0.25;
        } else {
            idleSince_ = -1;
        }
    } else {
        // ParseArgs lets only three words through, so what is neither idle nor finished is next.
        reached = until_ == "finished" ? sawFinished_ : sawNext_;
    }
    return reached ? std::optional<int>(App::kExitOk) : std::nullopt;
}

}  // namespace td
