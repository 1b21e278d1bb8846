#include "paths/path_segment.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/utils.h"
#include "physics/physics.h"
#include "scene/registry.h"
#include "sounds/audio_manager.h"
#include "trains/train_obstacle.h"

namespace td {

namespace {

// The template's mesh is 10 x 10 units; scale factors map it to board units.
constexpr float kMeshUnit = 0.1f;
// How far past the pointer a new corner is proposed, along the segment.
constexpr float kPressLead = 0.4f;

float Heading(const Vec3& v) { return std::atan2(v.y, v.x) * kRad2Deg; }

Vec3 Normalized(const Vec3& v) {
    float len = glm::length(v);
    return len > 0 ? v / len : Vec3(0);
}

bool IsObstacle(const Collider& c) { return c.ObjPtr() && c.Obj().CompareTag("Obstacle"); }

}  // namespace

void PathSegment::Init(const Vec3& start, const Vec3& end, float w) {
    startPoint = start;
    endPoint = end;
    width = w;
    Scale();
    Obj().RotateWorld({0, 0, 90});
    ResetPosition();
}

void PathSegment::Scale() {
    float len = glm::distance(startPoint, endPoint);
    Obj().localScale = {width * kMeshUnit, Obj().localScale.y, len * kMeshUnit};
}

void PathSegment::ResetPosition() {
    Vec3 d = endPoint - startPoint;
    Obj().SetPosition(startPoint + d * 0.5f);
    Obj().RotateWorld({0, 0, Heading(d)});
}

// One end moves to `to` while the other stays: re-scale, then place the
// piece halfway along its old direction and turn it about the fixed end.
void PathSegment::MoveEnd(Vec3& end, const Vec3& fixed, const Vec3& to) {
    Vec3 old = end;
    end = to;
    Scale();
    Vec3 u = old - fixed;
    float ulen = glm::length(u);
    if (!(ulen > std::numeric_limits<float>::denorm_min())) {
        ResetPosition();
        return;
    }
    Obj().SetPosition(fixed + (u / ulen) * glm::distance(to, fixed) * 0.5f);
    Rotate(fixed, old, to);
}

void PathSegment::SetEndPoint(const Vec3& end) { MoveEnd(endPoint, startPoint, end); }
void PathSegment::SetStartPoint(const Vec3& start) { MoveEnd(startPoint, endPoint, start); }

void PathSegment::Rotate(const Vec3& center, const Vec3& oldPos, const Vec3& newPos) {
    float a = Heading(oldPos - center);
    float b = Heading(newPos - center);
    Obj().RotateAround(center, {0, 0, -1}, a - b);
}

void PathSegment::HandleSegment() {
    Vec3 d = endPoint - startPoint;
    Vec3 h;
    if (!Utils::GetRaycastPoint(h)) return;
    Vec3 v = h - startPoint;
    Vec3 p = v + kPressLead * Normalized(v);
    // Lay p onto the segment's direction, keeping its length.
    float turn = Heading(p) - Heading(d);
    Vec3 r = glm::angleAxis(turn * kDeg2Rad, Vec3(0, 0, -1)) * p;
    if (!OnCreateSegment.HasSubscribers()) return;
    SegmentEvent e;
    // A mouse proposes the corner right under the pointer (which is on the
    // road); a finger, a point on the road's line just past it.
    e.startPoint = Utils::PointerIsMouse() ? Vec3(h.x, h.y, startPoint.z) : startPoint + r;
    e.endPoint = endPoint;
    e.sender = &Obj();
    OnCreateSegment(e);
}

void PathSegment::OnPointerDown() {
    // The sound is decoration: a missing clip is logged by the audio manager
    // and the edit goes on.
    if (auto* audio = AudioManager::Main()) audio->PlayNewSound("PathSelected");
    Utils::GetRaycastPoint(lastPosition);
    HandleSegment();
    held_.Begin();
}

void PathSegment::OnPointerDrag() {
    if (!OnDragCallback.HasSubscribers()) return;
    Vec3 p;
    Utils::GetRaycastPoint(p);  // the origin when nothing is hit, used anyway
    DragEvent e;
    e.dragObject = DragObject::SEGMENT;
    e.position = p;
    e.deltPos = held_.Step(endPoint, p - lastPosition);
    e.sender = &Obj();
    Ref<PathSegment> self(this);
    OnDragCallback(e);
    if (!self) return;
    held_.After(endPoint);
    lastPosition = p;
}

void PathSegment::OnPointerUp() { OnMouseUpCallback(&Obj()); }

void PathSegment::OnTriggerEnter(Collider& other) {
    if (!IsObstacle(other)) return;
    obstacles.emplace_back(&other);
    OnBlockStateChange(true);
}

void PathSegment::OnTriggerExit(Collider& other) {
    if (!IsObstacle(other)) return;
    auto it = std::find_if(obstacles.begin(), obstacles.end(), [&](const Ref<Collider>& c) { return c == &other; });
    // An exit without a counted entry would unbalance the path's count.
    if (it == obstacles.end()) return;
    obstacles.erase(it);
    OnBlockStateChange(false);
}

void PathSegment::OnDisable() {
    // Disabled or destroyed colliders get no exit, so release every contact
    // here, on the obstacle and on the path.
    auto held = std::move(obstacles);
    obstacles.clear();
    for (auto& ref : held) {
        if (Collider* c = ref.get())
            if (auto* obstacle = c->Obj().GetComponentInParent<TrainObstacle>()) obstacle->SetNormal();
        OnBlockStateChange(false);
    }
}

void PathSegment::Serialize(FieldReader& r) { r.Field("width", width); }

}  // namespace td
