/*
 * Moves one train part by tweening its parent handle, never the part object itself. Init places
 * and turns the handle and starts the appear animation; Run then sends it along a polyline at
 * constant speed. While the tween runs, waypoint callbacks turn the handle at the corners and keep
 * the index that WayPoint uses to give a following part its route. Completion shrinks the handle
 * and raises OnArrived.
 */
#include "trains/train_follower.h"

#include <glm/geometric.hpp>

#include "base/log.h"
#include "draw/render.h"
#include "motion/animator.h"
#include "physics/physics.h"
#include "scene/registry.h"

namespace td {

namespace {
constexpr const char* kAppearState = "train_chuxian";
}

SceneObject* TrainFollower::Handle() {
    if (!handle) handle = Ref<SceneObject>(Obj().Parent());
    return handle.get();
}

void TrainFollower::Awake() { Handle(); }

void TrainFollower::Init(const Vec3& start, const Vec3& end) {
    handle = Ref<SceneObject>(Obj().Parent());
    SceneObject* h = handle.get();
    if (!h) {
        Log::Error("TrainFollower on \"" + Obj().name + "\": the part has no parent handle to move");
        return;
    }
    h->SetPosition(start);
    rotate(start, end);
    if (!animator) animator = Ref<Animator>(GetComponent<Animator>());
    if (auto* a = animator.get())
        a->Play(kAppearState, 0, 0);
    else
        Log::Error("TrainFollower on \"" + Obj().name + "\": no Animator for \"" + kAppearState + "\"");
}

void TrainFollower::rotate(const Vec3& start, const Vec3& end) {
    direction = end - start;
    if (SceneObject* h = Handle()) h->RotateWorld({0, 0, HeadingDeg(direction)});
}

void TrainFollower::Run(const std::vector<Vec3>& path) {
    if (isRuning) return;
    SceneObject* h = Handle();
    // Leaves before isRuning is set, so a part without a handle can still be started later.
    if (!h) return;
    isRuning = true;
    waypoint = path;
    // Time from length keeps the speed equal on long and short paths: 7.6 units at 3.8 units per
    // second take 2 seconds.
    double duration = mileage(path) / speed;
    runTween_ = Tweens().Path(h, path, duration);
    runTween_.SetEase(Ease::Linear)
        .LinkTo(this)
        .OnWaypointChange(WeakCall(this, &TrainFollower::HandleWaypoint))
        .OnComplete(WeakCall(this, &TrainFollower::RunEnded));
}

void TrainFollower::RunEnded() {
    if (SceneObject* h = Handle()) Tweens().Scale(h, Vec3(0), 0.5).SetEase(Ease::OutQuint);
    // Listeners run while isRuning is still true, so a Run called from one of them on this part is
    // ignored.
    OnArrived();
    isRuning = false;
}

void TrainFollower::HandleWaypoint(int index) {
    _wayPointIndex = index;
    // The last waypoint has no segment after it, so the part keeps its heading there.
    if (index >= static_cast<int>(waypoint.size()) - 1) return;
    SceneObject* h = Handle();
    if (!h || index < 0) return;
    Vec3 newDir = waypoint[static_cast<size_t>(index) + 1] - waypoint[static_cast<size_t>(index)];
    Rotate(h->Position(), direction, newDir);
}

void TrainFollower::Rotate(const Vec3& center, const Vec3& dir, const Vec3& newDir) {
    // The axis is -z, hence old minus new: from 0 to 90 degrees the delta is -90 about -z, which
    // is +90 about +z.
    float delta = HeadingDeg(dir) - HeadingDeg(newDir);
    if (SceneObject* h = Handle()) h->RotateAround(center, {0, 0, -1}, delta);
    direction = newDir;
}

float TrainFollower::mileage(const std::vector<Vec3>& path) {
    float total = 0;
    for (size_t i = 0; i + 1 < path.size(); ++i) total += glm::length(path[i + 1] - path[i]);
    return total;
}

Vec3 TrainFollower::Bounds() const {
    auto* mesh = GetComponent<MeshRenderer>();
    Vec3 size = mesh ? mesh->Bounds().size : Vec3(0);
    return Obj().localScale * size;
}

std::vector<Vec3> TrainFollower::WayPoint() const {
    // Half the diagonal of the bounds plus the offset: a diagonal of 1 gives 0.5 + 0.35 = 0.85
    // units behind the handle's position.
    float gap = glm::length(Bounds()) * 0.5f + headerOffset;
    SceneObject* h = handle.get();
    if (!h) h = Obj().Parent();
    Vec3 at = h ? h->Position() : Obj().Position();
    Vec3 back = glm::length(direction) > 0 ? glm::normalize(direction) : Vec3(0);
    std::vector<Vec3> out{at - back * gap};
    // Waypoints already reached are left out: with index 1 the list goes on from waypoint[2].
    for (size_t i = static_cast<size_t>(std::max(_wayPointIndex + 1, 0)); i < waypoint.size(); ++i)
        out.push_back(waypoint[i]);
    return out;
}

float TrainFollower::HeadingDegrees() const {
    SceneObject* h = handle.get();
    if (!h) h = Obj().Parent();
    return HeadingDeg(h ? h->Right() : Obj().Right());
}

void TrainFollower::OnPointerUp() { OnStartClick(); }

void TrainFollower::OnTriggerEnter(Collider& other) {
    if (isRuning && other.Obj().CompareTag("BetweenPoint")) OnStationArrived();
}

void TrainFollower::Serialize(FieldReader& r) {
    // Speed and gap are fixed values of the part, not template data.
    (void)r;
}

}  // namespace td
