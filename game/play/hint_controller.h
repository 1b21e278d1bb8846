#pragma once
// Hints: the Hint button (and the H key) show one step towards a solution
// of the board as a ghost handle; each press shows one more. A corner the
// solution has no use for comes first, as a ghost with a cross ("Remove
// this corner"); then the corners to add, each ghost in its road's glyph.
// A board with no solution from where it stands says so, and a press past
// the last step says that was the whole solution. The solution is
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
        bool remove = false;  // a corner of the player's to take away
    };

    bool Ready();                               // shapes loaded
    void StartSearch(const BoardShape& shape);  // a solver job for this board
    void Stop();
    void Place();  // ghosts for the first `wanted_` corners the board lacks
    std::vector<Corner> Missing() const;
    std::vector<Corner> Steps() const;  // removals first, then the corners to add
    void Say(const char* text);
    void Report();  // the hint event, with the ghosts now on the board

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
    bool reportDue_ = false;  // a press waits for its ghosts before it is reported
    bool noSolution_ = false;
};

}  // namespace td
