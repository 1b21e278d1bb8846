#pragma once
// The board's edit history. A step is the board's shape after one finished
// edit (every path's corner list); undo and redo hand back the shape to
// rebuild, and the level root rebuilds it through the path model's own
// operations, so the rules see the board a player would have made by hand.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/math.h"

namespace td {

// Every path's corner list (its vertexs, lower station first), in map order.
struct BoardShape {
    std::vector<std::pair<int, std::vector<Vec3>>> paths;
    bool operator==(const BoardShape& o) const { return paths == o.paths; }
    bool operator!=(const BoardShape& o) const { return !(*this == o); }
};

enum class EditKind { Split, Move, Remove, Reshape, Restart };
const char* EditKindName(EditKind k);

// What one step changed, worked out from the two shapes around it.
EditKind ClassifyEdit(const BoardShape& before, const BoardShape& after);

class EditHistory {
public:
    struct Step {
        EditKind kind;
        BoardShape shape;  // the board after the step
    };

    // Starts a new board: the laid-out shape is the base (no step to undo).
    void Reset(BoardShape base);
    bool Empty() const { return steps_.empty(); }
    // A finished edit; drops whatever could have been redone.
    void Record(EditKind kind, BoardShape after);
    // Replaces the current shape without making a step (a rebuilt board's
    // own settling, e.g. a corner snapped back onto its stop).
    void Amend(BoardShape shape);

    bool CanUndo() const { return at_ > 0; }
    bool CanRedo() const { return at_ + 1 < steps_.size(); }
    // The shape to rebuild, or nullptr when there is nothing to undo/redo.
    const BoardShape* Undo();
    const BoardShape* Redo();

    const BoardShape& Current() const { return steps_.at(at_).shape; }
    const BoardShape& Base() const { return steps_.front().shape; }
    // Steps from the base up to the current one (the base itself excluded).
    size_t Position() const { return at_; }
    const std::vector<Step>& Steps() const { return steps_; }
    // Fresh at every change of the steps or the position in them: the same
    // serial seen twice means the same history.
    std::uint64_t Serial() const { return serial_; }

private:
    void Changed();
    std::vector<Step> steps_;  // steps_[0] is the base
    size_t at_ = 0;
    std::uint64_t serial_ = 0;
};

}  // namespace td
