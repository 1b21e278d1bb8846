/*
 * Picks the object the pointer is dragging or could drag, makes it stand out and sets the cursor
 * to match. Update chooses the target and passes it to Highlight, which puts the previous object's
 * saved look back before it saves and changes the new one's. The saved scale and colour belong to
 * the one lit object, so that order must hold.
 */
#include "play/pointer_hover.h"

#include "core/game_state.h"
#include "draw/render.h"
#include "paths/draggle_point.h"
#include "paths/path_segment.h"
#include "scene/input.h"
#include "scene/scene.h"

namespace td {

namespace {
// A corner's visible marker (its collider stays as it is).
SceneObject* Marker(SceneObject& handle) { return handle.Find("Point"); }
MeshRenderer* RoadMesh(SceneObject& road) { return road.GetComponent<MeshRenderer>(); }
bool Grabbable(SceneObject* o) { return o && (o->GetComponent<PathSegment>() || o->GetComponent<DragglePoint>()); }
}  // namespace

void PointerHover::Highlight(SceneObject* o) {
    if (o == lit_.get()) return;
    if (SceneObject* old = lit_.get()) {
        if (SceneObject* m = Marker(*old))
            m->localScale = litScale_;
        else if (MeshRenderer* r = RoadMesh(*old); r && !r->materials.empty())
            r->materials[0].color = litColor_;
    }
    lit_ = Ref<SceneObject>(o);
    if (!o) return;
    if (o->GetComponent<DragglePoint>()) {
        if (SceneObject* m = Marker(*o)) {
            litScale_ = m->localScale;
            m->localScale = litScale_ * kHandleGrow;
        }
    } else if (MeshRenderer* r = RoadMesh(*o); r && !r->materials.empty()) {
        litColor_ = r->materials[0].color;
        const Color& c = litColor_;
        const float k = kRoadLighten;
        // Each channel moves 35% of the way to white: 0.2 becomes 0.2 + 0.8 * 0.35 = 0.48. Alpha
        // is kept.
        r->materials[0].color = {c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a};
    }
}

void PointerHover::Update() {
    Input& in = Scene::Get().input();
    const bool mouse = in.pointer.kind == PointerKind::Mouse && in.pointer.present;
    const bool editing = mouse && !GameState::Instance().IsRunning();
    SceneObject* held = in.GetMouseButton() ? in.Pressed() : nullptr;
    SceneObject* target = nullptr;
    // A held road or corner stays the target even when the pointer slides off it. Holding anything
    // else gives no target, so nothing lights up during that press.
    if (editing) target = Grabbable(held) ? held : (held ? nullptr : in.Hovered());
    if (!Grabbable(target)) target = nullptr;
    Highlight(target);
    in.cursor = !target ? Input::Cursor::Arrow : held ? Input::Cursor::Grab : Input::Cursor::Hand;
}

}  // namespace td
