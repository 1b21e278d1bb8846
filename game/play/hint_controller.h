#pragma once
// Hints: the Hint button (and the H key) show one step towards a solution
// of the board as a ghost handle; each press shows one more. A step adds a
// corner, moves one (the ghost where it goes, an arrow from where it is) or
// removes one (a ghost with a cross, "Remove this corner"); removals come
// first, and a corner is never shown going where another handle still is.
// Ghosts wear their road's colour and glyph. A board with no solution from
// where it stands says so, and a press past the last step says that was
// the whole solution. The solution is searched on a worker thread, with a
// time limit, from the board as the player left it: their corners are
// tried first, and the roads keep the stops they hold when that still has
// an answer. It is searched again after every edit; the frame never waits.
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
    // Ghosts currently on the board.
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

public:
    // One step of a hint.
    struct Step {
        enum Kind { Add, Move, Remove } kind = Add;
        int path = 0;    // path number
        Vec3 at{0.f};    // where the corner goes; for Remove the corner to take away
        Vec3 from{0.f};  // Move: the corner that goes to `at`
        int after = 0;   // Add: the corner goes after this vertex of the path (0: its first station)
    };
    // The steps on the board now, in the order shown.
    const std::vector<Step>& Shown() const { return shown_; }
    // The last search found that nothing can be reached from this board.
    bool SaysNoSolution() const { return noSolution_; }

private:
    bool Ready();                               // shapes loaded
    void StartSearch(const BoardShape& shape);  // a solver job for this board
    void Stop();
    void Place();  // ghosts for the first `wanted_` steps
    // From `board` to the solution, in the order to take them.
    std::vector<Step> Steps(const BoardShape& board) const;
    bool ReadyAsIs(const BoardShape& shape) const;  // the rule book's verdict on `shape`
    // `now` is a step nearer the solution shown: it becomes the board the
    // solution is for, without a search.
    bool Adopt(const BoardShape& now);
    SceneObject* MakeGhost(const Step& s);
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
    solver::Board board_;  // the board the solution was searched on
    BoardShape solvedFor_;
    std::vector<Ref<SceneObject>> ghosts_;
    std::vector<Step> shown_;
    bool reportDue_ = false;  // a press waits for its ghosts before it is reported
    bool noSolution_ = false;
};

}  // namespace td
