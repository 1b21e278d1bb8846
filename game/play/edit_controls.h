#pragma once
// Undo, redo, restart and fast-forward: the on-screen buttons and the keys
// call these. Every finished edit of the board (a pointer gesture or a key
// that changed a path) becomes one step of the level's history; undo and
// redo rebuild the board through the level root.
#include <cstdint>
#include <vector>

#include "play/edit_history.h"
#include "scene/object.h"

namespace td {

class LevelEntity;

class EditControls : public Component {
public:
    Ref<LevelEntity> levelEntity;
    // The buttons, dimmed while they would do nothing (any may be unset).
    Ref<SceneObject> undoButton, redoButton, restartButton, fastButton;
    EditHistory history;
    // A keyboard move in progress: like a held pointer, no step yet.
    bool heldByKeys = false;

    bool CanUndo() const;
    bool CanRedo() const;
    bool CanRestart() const;
    void Undo();
    void Redo();
    // Restores the level as laid out (one undoable step); while trains run
    // it stops them first.
    void Restart();
    void ToggleFastForward();
    // Records the board as it stands when it is a finished edit (a
    // keyboard drop makes its step at once, before an undo that follows).
    void Commit();

    void Update() override;
    void Serialize(FieldReader& r) override;

private:
    // Neither a gesture held, a train started, nor a rebuild settling.
    bool Idle() const;
    void Rebuild(const BoardShape& shape, const char* action);
    void RefreshButtons();
    int serial_ = -1;
    // The board and history last compared in Commit (equal then): while
    // both hold there is nothing to compare.
    std::vector<std::uint64_t> committedShape_, shapeNow_;
    std::uint64_t committedHistory_ = 0;
    // Whether the current step differs from the base, for this history.
    mutable std::uint64_t restartHistory_ = 0;
    mutable bool restartDiffers_ = false;
};

}  // namespace td
