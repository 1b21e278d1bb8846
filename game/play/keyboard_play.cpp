/*
 * Lets a board be played from the keys by sending the path model the same drag events a pointer
 * sends. Each frame Update clears state left from another board, passes the key presses to Handle,
 * then puts the ring on whatever has the focus. focus_ says which segment or corner is meant, and
 * moving_ says that corner is still held. A held corner is let go through Drop, which finds it by
 * focus_ and then commits, so Drop has to run before the focus moves on.
 */
#include "play/keyboard_play.h"

#include "core/game_state.h"
#include "files/resources.h"
#include "paths/draggle_point.h"
#include "paths/path_manager.h"
#include "play/edit_controls.h"
#include "play/level_entity.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "sounds/audio_manager.h"
#include "ui/finish_panel.h"

namespace td {

namespace {
// The focusable things of a path: segment 0, corner 0, segment 1, ... in
// order along its vertices.
int Count(const PathManager& pm) { return static_cast<int>(pm.lines.size() + pm.draggingList.size()); }
// Even slots are segments and odd ones corners: slot 4 is segment 2, slot 5 is corner 2. SlotOf is
// the inverse and has to change with it.
KeyboardPlay::Focus At(int path, int slot) { return {path, slot % 2 == 1, slot / 2}; }
int SlotOf(const KeyboardPlay::Focus& f) { return f.index * 2 + (f.corner ? 1 : 0); }
}  // namespace

PathManager* KeyboardPlay::FocusedPath() const {
    LevelEntity* e = levelEntity.get();
    return e && focus_.path ? e->PathOf(focus_.path) : nullptr;
}

// Checked against the lists as they are now, so a focus kept across an edit or an undo can stop
// being valid.
bool KeyboardPlay::Valid(const Focus& f) const {
    LevelEntity* e = levelEntity.get();
    PathManager* pm = e && f.path ? e->PathOf(f.path) : nullptr;
    if (!pm || f.index < 0) return false;
    return f.index < static_cast<int>(f.corner ? pm->draggingList.size() : pm->lines.size());
}

SceneObject* KeyboardPlay::FocusedHandle() const {
    PathManager* pm = FocusedPath();
    if (!pm || !focus_.corner || !Valid(focus_)) return nullptr;
    return pm->draggingList[static_cast<size_t>(focus_.index)].get();
}

// Lays every path's slots out in one list and steps through that, so the focus runs from the end
// of one road into the next. With no valid focus, forward begins at the first slot and backward at
// the last.
void KeyboardPlay::MoveFocus(int by) {
    LevelEntity* e = levelEntity.get();
    if (!e) return;
    std::vector<std::pair<int, int>> all;  // (path, slot) in order
    int at = -1;
    for (auto& [n, g] : e->pathMap) {
        PathManager* pm = e->PathOf(n);
        if (!pm) continue;
        for (int s = 0; s < Count(*pm); ++s) {
            if (n == focus_.path && s == SlotOf(focus_) && Valid(focus_)) at = static_cast<int>(all.size());
            all.emplace_back(n, s);
        }
    }
    if (all.empty()) return;
    const int size = static_cast<int>(all.size());
    // The remainder of a negative number is negative in C++, hence the added size: from 0 of 5
    // going back, (-1 % 5 + 5) % 5 is 4.
    const int next = at < 0 ? (by > 0 ? 0 : size - 1) : ((at + by) % size + size) % size;
    focus_ = At(all[static_cast<size_t>(next)].first, all[static_cast<size_t>(next)].second);
}

// Works on a focused segment only, and not while trains run.
void KeyboardPlay::AddCorner() {
    PathManager* pm = FocusedPath();
    if (!pm || focus_.corner || !Valid(focus_) || GameState::Instance().IsRunning()) return;
    const int k = focus_.index;
    const Vec3 mid = (pm->vertexs[static_cast<size_t>(k)] + pm->vertexs[static_cast<size_t>(k) + 1]) * 0.5f;
    if (AudioManager* a = AudioManager::Main()) a->PlayNewSound("PathSelected");
    if (!pm->SplitAt(k, pm->area.Clamp(mid))) return;
    // As a pointer's split: the new corner is held, moved (by nothing yet)
    // and dropped when the player leaves it.
    DragEvent e;
    e.dragObject = DragObject::SEGMENT;
    e.sender = pm->lines[static_cast<size_t>(k)].get();
    pm->HandleSegmentDrag(e);
    // Segment k ran from vertex k to k + 1, so the new vertex is k + 1, which is corner k.
    focus_ = {focus_.path, true, k};
    moving_ = true;
}

void KeyboardPlay::MoveCorner(float dx, float dy) {
    PathManager* pm = FocusedPath();
    SceneObject* h = FocusedHandle();
    if (!pm || !h || GameState::Instance().IsRunning()) return;
    auto* d = h->GetComponent<DragglePoint>();
    if (!d) return;
    // Lifted once per hold: later arrow presses find moving_ set, as does the first one after
    // AddCorner.
    if (!moving_) d->Lift();
    DragEvent e;
    e.dragObject = DragObject::DRAGGLE;
    e.position = h->Position();
    e.deltPos = {dx, dy, 0};
    e.sender = h;
    pm->HandleSegmentDrag(e);
    moving_ = true;
}

// DragFinish may take the corner away, so the focus is tested after it. If corner 1 of two is
// lost, index 1 is no longer a corner and the focus becomes segment 1; if corner 0 is lost, index
// 0 now means the corner that followed it.
void KeyboardPlay::Drop() {
    moving_ = false;
    if (SceneObject* h = FocusedHandle()) {
        if (auto* d = h->GetComponent<DragglePoint>()) d->DragFinish();
    }
    // Dropped on an obstacle or another corner, it is gone: the focus goes
    // to the road it was on.
    if (!Valid(focus_)) focus_ = {focus_.path, false, focus_.index};
    if (!Valid(focus_)) focus_ = {};
    if (EditControls* c = controls.get()) {
        c->heldByKeys = false;
        c->Commit();
    }
}

void KeyboardPlay::RemoveCorner() {
    PathManager* pm = FocusedPath();
    SceneObject* h = FocusedHandle();
    if (!pm || !h || GameState::Instance().IsRunning()) return;
    moving_ = false;
    DragEvent e;
    e.dragObject = DragObject::DRAGGLE;
    e.sender = h;
    pm->HandleRemoveSegment(e);
    // Corner k stood between segments k and k + 1; once it is gone the joined segment is number k.
    focus_ = {focus_.path, false, focus_.index};
}

void KeyboardPlay::StartNext() {
    if (FinishPanel* panel = Scene::Get().FindObjectOfType<FinishPanel>()) {
        if (panel->Obj().ActiveInHierarchy()) {
            panel->NextLevel();
            return;
        }
    }
    LevelEntity* e = levelEntity.get();
    if (!e) return;
    // A held corner is dropped and committed before the train is asked to start.
    if (moving_) Drop();
    // The first train not yet started, as the start hint picks it; a board
    // that is not ready refuses and says why.
    for (auto& [n, g] : e->pathMap) {
        if (e->arrivePath.Contains(n)) continue;
        if (PathManager* pm = e->PathOf(n)) pm->HandleStationClick();
        return;
    }
}

void KeyboardPlay::Handle(const KeyPress& k) {
    EditControls* c = controls.get();
    const std::string& key = k.key;
    // Every Ctrl press ends in this branch, so Ctrl+R does not restart the board.
    if (k.ctrl) {
        if (!c) return;
        if (moving_) Drop();
        if (key == "Z" && !k.shift) c->Undo();
        if ((key == "Z" && k.shift) || key == "Y") c->Redo();
        return;
    }
    if (key == "Escape") {
        if (moving_) Drop();
    } else if (key == "Tab") {
        if (moving_) Drop();
        MoveFocus(k.shift ? -1 : 1);
    } else if (key == "Return" || key == "Keypad Enter" || key == "Insert") {
        if (focus_.corner) {
            if (moving_) Drop();
        } else {
            AddCorner();
        }
    } else if (key == "Left" || key == "Right" || key == "Up" || key == "Down") {
        const float step = k.shift ? kBigStep : kStep;
        MoveCorner(key == "Left"    ? -step
                   : key == "Right" ? step
                                    : 0.f,
                   key == "Down" ? -step
                   : key == "Up" ? step
                                 : 0.f);
    } else if (key == "Delete" || key == "Backspace") {
        RemoveCorner();
    } else if (key == "Space") {
        StartNext();
    } else if (key == "R") {
        moving_ = false;
        if (c) c->Restart();
    }
}

// The ring is made the first time something has the focus, then hidden and shown again rather than
// made anew.
void KeyboardPlay::PlaceRing() {
    PathManager* pm = FocusedPath();
    const bool show = pm && Valid(focus_);
    SceneObject* ring = ring_.get();
    if (!ring && show && !focusRing.empty()) {
        ring = Resources::Instantiate(focusRing, nullptr);
        ring_ = Ref<SceneObject>(ring);
    }
    if (!ring) return;
    ring->SetActive(show);
    if (!show) return;
    const size_t i = static_cast<size_t>(focus_.index);
    Vec3 at = focus_.corner ? pm->vertexs[i + 1] : (pm->vertexs[i] + pm->vertexs[i + 1]) * 0.5f;
    // The ring keeps its own depth; only x and y follow the road.
    at.z = ring->Position().z;
    ring->SetPosition(at);
}

void KeyboardPlay::Update() {
    LevelEntity* e = levelEntity.get();
    if (!e) return;
    Input& in = Scene::Get().input();
    // Path and corner numbers mean nothing on another board, so a new serial forgets them without
    // a Drop.
    if (e->levelSerial != serial_) {
        serial_ = e->levelSerial;
        focus_ = {};
        moving_ = false;
    }
    // Behind an open menu the board takes no keys, and a held corner is let go.
    if (GameState::Instance().PausedFor(GameState::Hold::Menu)) {
        if (moving_) Drop();
    } else {
        for (const KeyPress& k : in.KeysPressed()) Handle(k);
    }
    // A board rebuilt by undo may have fewer corners.
    if (focus_.path && !Valid(focus_)) {
        moving_ = false;
        // Falls back to the road's first segment, and to no focus if the road itself is gone.
        focus_ = {focus_.path, false, 0};
        if (!Valid(focus_)) focus_ = {};
    }
    if (GameState::Instance().IsRunning()) moving_ = false;
    if (EditControls* c = controls.get()) c->heldByKeys = moving_;
    // A pointer press hands the board back to the pointer.
    if (in.GetMouseButtonDown()) {
        // Drop needs focus_ to find the corner, so the focus is cleared after it.
        if (moving_) Drop();
        focus_ = {};
    }
    const bool f = in.KeyHeld("F");
    // Passed on only when the key changes, so a fast-forward set elsewhere is not overwritten each
    // frame.
    if (f != fHeld_) {
        fHeld_ = f;
        GameState::Instance().SetFastForward(f);
    }
    PlaceRing();
}

void KeyboardPlay::OnDestroy() {
    // The ring was instantiated without a parent, so it is destroyed here by hand.
    if (SceneObject* r = ring_.get()) Scene::Get().Destroy(r);
}

void KeyboardPlay::Serialize(FieldReader& r) {
    r.Field("levelEntity", levelEntity);
    r.Field("controls", controls);
    r.Field("focusRing", focusRing);
}

}  // namespace td
