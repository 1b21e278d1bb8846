/*
 * Holds the board's shapes as a list with a cursor: undo and redo move the cursor, while recording
 * cuts off the steps beyond it. Resets, records, amendments and successful moves take a new
 * serial, which lets callers cache comparisons.
 */
#include "play/edit_history.h"

#include "paths/versioned.h"

namespace td {

const char* EditKindName(EditKind k) {
    switch (k) {
        case EditKind::Split: return "split";
        case EditKind::Move: return "move";
        case EditKind::Remove: return "remove";
        case EditKind::Reshape: return "reshape";
        case EditKind::Restart: return "restart";
    }
    return "?";
}

// Paths are paired by index, so both shapes must list them in the same order. One path going from
// 2 to 3 vertices is a Split, 3 to 2 a Remove, and an equal count a Move.
EditKind ClassifyEdit(const BoardShape& before, const BoardShape& after) {
    if (before.paths.size() != after.paths.size()) return EditKind::Reshape;
    int changed = 0;
    long delta = 0;
    for (size_t i = 0; i < before.paths.size(); ++i) {
        const auto& a = before.paths[i].second;
        const auto& b = after.paths[i].second;
        if (a == b) continue;
        ++changed;
        delta = static_cast<long>(b.size()) - static_cast<long>(a.size());
    }
    if (changed != 1) return EditKind::Reshape;
    if (delta > 0) return EditKind::Split;
    if (delta < 0) return EditKind::Remove;
    return EditKind::Move;
}

void EditHistory::Changed() { serial_ = NextVersion(); }

void EditHistory::Reset(BoardShape base) {
    Changed();
    steps_.clear();
    steps_.push_back({EditKind::Restart, std::move(base)});
    at_ = 0;
}

void EditHistory::Record(EditKind kind, BoardShape after) {
    if (steps_.empty()) return Reset(std::move(after));
    Changed();
    // With three steps and at_ 1, this keeps two, and the new step lands at index 2.
    steps_.resize(at_ + 1);
    steps_.push_back({kind, std::move(after)});
    at_ = steps_.size() - 1;
}

void EditHistory::Amend(BoardShape shape) {
    if (steps_.empty()) return Reset(std::move(shape));
    Changed();
    steps_[at_].shape = std::move(shape);
}

const BoardShape* EditHistory::Undo() {
    if (!CanUndo()) return nullptr;
    Changed();
    return &steps_[--at_].shape;
}

const BoardShape* EditHistory::Redo() {
    if (!CanRedo()) return nullptr;
    Changed();
    return &steps_[++at_].shape;
}

}  // namespace td
