#pragma once
// Hints: the Hint button (and the H key) show one corner of a solution of
// the board as a ghost handle; each press shows one more. The solution is
// searched on a worker thread, with a time limit, from the board as the
// player left it (their corners are tried first, so it keeps what it can),
// and searched again after every edit; the frame never waits for it.
// A level where a hint was shown is marked in the stored settings.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/worker.h"
#include "play/edit_history.h"
#include "scene/object.h"
#include "solver/board.h"
#include "solver/solver.h"

namespace td {

class LevelEntity;

class HintController : public Component {
public:
    Ref<LevelEntity> levelEntity;
    Ref<SceneObject> hintButton;
    std::string ghostTemplate = "Prefab/HintGhost";
    float timeLimit = 3.0f;  // seconds of search per board

    // The button and the key: one more corner shown.
    void ShowHint();
    // Corners currently shown, per path number.
    int ShownCount() const { return static_cast<int>(ghosts_.size()); }
    bool Searching() const { return job_ != nullptr; }
    // A hint was asked for since this board was laid out (a finish then
    // counts as one with hints).
    bool AskedOnThisBoard() const { return active_; }

    void Update() override;
    void OnDestroy() override;
    void Serialize(FieldReader& r) override;

    // The settings key marking that level n (its number in the pack) was
    // played with hints.
    static std::string HintKey(int level);

private:
    struct Job {
        solver::Board board;
        solver::Options options;
        solver::Solution result;
        BoardShape shape;
        std::atomic<bool> cancel{false};
        std::atomic<bool> done{false};
        Worker worker;
    };
    struct Corner {
        int path = 0;  // path number
        Vec3 at{0.f};
    };

    bool Ready();                               // shapes loaded
    void StartSearch(const BoardShape& shape);  // a solver job for this board
    void Stop();
    void Place();  // ghosts for the first `wanted_` corners the board lacks
    std::vector<Corner> Missing() const;

    std::unique_ptr<Job> job_;
    bool loaded_ = false, loadFailed_ = false;
    solver::ObstacleShapes shapes_;
    solver::Sizes sizes_;
    int serial_ = -1;
    bool active_ = false;  // hints asked for on this board
    int wanted_ = 0;       // presses not yet followed
    bool haveSolution_ = false;
    solver::Solution solution_;
    BoardShape solvedFor_;
    std::vector<Ref<SceneObject>> ghosts_;
    std::vector<Corner> shown_;
};

}  // namespace td
