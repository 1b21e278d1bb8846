/*
 * Turns settled board edits into history steps and plays steps back onto the board. Update starts
 * a fresh history when the level serial changes, folds a finished rebuild into the current step,
 * then lets Commit record whatever still differs. Undo, Redo and Restart move the history first
 * and then pass its shape to the level entity. The checks that guard these actions also dim their
 * buttons.
 */
#include "play/edit_controls.h"

#include "core/game_state.h"
#include "draw/canvas.h"
#include "draw/render.h"
#include "play/level_entity.h"
#include "scene/game_events.h"
#include "scene/input.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace td {

bool EditControls::Idle() const {
    const LevelEntity* e = levelEntity.get();
    if (!e || !e->Settled() || heldByKeys || GameState::Instance().IsRunning()) return false;
    // A finger held on a button is no gesture on the board: it must leave
    // the buttons live, or the release would find them dimmed.
    const Input& in = Scene::Get().input();
    return !in.GetMouseButton() || in.PressOnUi();
}

bool EditControls::CanUndo() const { return Idle() && history.CanUndo(); }
bool EditControls::CanRedo() const { return Idle() && history.CanRedo(); }

bool EditControls::CanRestart() const {
    const LevelEntity* e = levelEntity.get();
    // The empty test protects the calls below: Current() and Base() need at least one step.
    if (!e || e->Finished() || history.Empty()) return false;
    // While trains run the board is restored even when it is unchanged.
    if (GameState::Instance().IsRunning()) return e->Settled();
    if (!Idle()) return false;
    // RefreshButtons asks on every Update, so the full shape comparison is redone only when the
    // history serial has moved.
    if (restartHistory_ != history.Serial()) {
        restartHistory_ = history.Serial();
        restartDiffers_ = history.Current() != history.Base();
    }
    return restartDiffers_;
}

// The history has already moved, so the event carries the position arrived at: undoing step 3
// reports 2. The shape may live inside the history, which must not change during this call.
void EditControls::Rebuild(const BoardShape& shape, const char* action) {
    GameEvents::Emit("edit", {{"action", action}, {"step", static_cast<int>(history.Position())}});
    if (LevelEntity* e = levelEntity.get()) e->Rebuild(shape);
    RefreshButtons();
}

void EditControls::Undo() {
    if (!CanUndo()) return;
    if (const BoardShape* s = history.Undo()) Rebuild(*s, "undo");
}

void EditControls::Redo() {
    if (!CanRedo()) return;
    if (const BoardShape* s = history.Redo()) Rebuild(*s, "redo");
}

void EditControls::Restart() {
    if (!CanRestart()) return;
    GameState::Instance().SetFastForward(false);
    // The restart becomes a step of its own, so undo brings the player's board back. A board
    // already at its base adds no step but is still rebuilt.
    if (history.Current() != history.Base()) history.Record(EditKind::Restart, history.Base());
    Rebuild(history.Current(), "restart");
}

void EditControls::ToggleFastForward() {
    GameState& gs = GameState::Instance();
    gs.SetFastForward(!gs.FastForward());
    RefreshButtons();
}

void EditControls::Update() {
    LevelEntity* e = levelEntity.get();
    if (!e) return;
    if (e->levelSerial != serial_) {
        // A new level: its history starts at the board as laid out.
        serial_ = e->levelSerial;
        history.Reset(e->Shape());
        GameState::Instance().SetFastForward(false);
    }
    // Must come before Commit: the rebuilt board replaces the current shape, so Commit finds the
    // two equal and doesn't record the rebuild as a new edit.
    if (e->TakeRebuilt()) history.Amend(e->Shape());
    Commit();
}

void EditControls::Commit() {
    LevelEntity* e = levelEntity.get();
    // Until Update has reset the history for a new level, recording would add that level's board
    // to the previous level's steps.
    if (!e || e->levelSerial != serial_) return;
    if (Idle()) {
        e->ShapeVersions(shapeNow_);
        if (shapeNow_ != committedShape_ || history.Serial() != committedHistory_) {
            BoardShape now = e->Shape();
            if (now != history.Current()) {
                // Classify before the move below empties the new shape.
                EditKind kind = ClassifyEdit(history.Current(), now);
                history.Record(kind, std::move(now));
            }
            committedShape_.swap(shapeNow_);
            // Read after Record, which changes the serial; an earlier value would force another
            // comparison next time.
            committedHistory_ = history.Serial();
        }
    }
    RefreshButtons();
}

void EditControls::RefreshButtons() {
    auto set = [](const Ref<SceneObject>& obj, bool on) {
        SceneObject* o = obj.get();
        if (!o) return;
        if (auto* b = o->GetComponent<Button>()) b->interactable = on;
        if (auto* g = o->GetComponent<Image>()) g->color.a = on ? 1.f : 0.35f;
    };
    set(undoButton, CanUndo());
    set(redoButton, CanRedo());
    set(restartButton, CanRestart());
    // Lit while on.
    if (SceneObject* o = fastButton.get())
        if (auto* g = o->GetComponent<Image>()) g->color.a = GameState::Instance().FastForward() ? 1.f : 0.55f;
}

void EditControls::Serialize(FieldReader& r) {
    r.Field("levelEntity", levelEntity);
    r.Field("undoButton", undoButton);
    r.Field("redoButton", redoButton);
    r.Field("restartButton", restartButton);
    r.Field("fastButton", fastButton);
}

}  // namespace td
