#pragma once
// When a run of the game is done: --until (the level finished, the next
// level laid out, or the board idle) and --soak (N levels replayed from
// their recorded solutions, resident memory printed as it goes).
#include <filesystem>
#include <optional>
#include <string>

#include "scene/app.h"
#include "scene/input.h"

namespace td {

class Scene;

class RunGoal : public LoopGoal {
public:
    // `script`: the --input script (idle waits for it to run out).
    RunGoal(std::string until, int soak, std::filesystem::path solutions, ScriptedInput& script);
    // Once the scene is laid out: listens to the game's events.
    void Start(Scene& scene);
    std::optional<int> AfterFrame(Scene& scene) override;
    int TimeLimitCode() const override { return until_.empty() ? App::kExitOk : App::kExitTimeout; }

private:
    // The recorded solution of `stage`, or nullopt with `why` (what and where).
    std::optional<std::string> SolutionFor(int stage, std::string& why) const;
    std::optional<int> SoakStep(Scene& scene);

    std::string until_;
    int soak_;
    std::filesystem::path solutions_;
    ScriptedInput& script_;
    bool sawFinished_ = false, sawNext_ = false;
    double idleSince_ = -1;
    ScriptedInput soakScript_;
    int soakDone_ = 0, soakLastDone_ = 0;
    bool soakFailed_ = false;
    double soakLastProgress_ = 0;
};

}  // namespace td
