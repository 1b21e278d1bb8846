/*
 * Places and turns one station, passes clicks on as OnClick and plays the pick animation when a
 * train part touches it. Awake hooks the events of the child "Station", so they reach the same
 * handlers as the component's own. For a station with a waiting train the order is Train, then
 * Init, which also places the train; UpdateTorward then turns both as the road's first direction
 * changes.
 */
#include "trains/station_point.h"

#include "base/log.h"
#include "core/utils.h"
#include "motion/animator.h"
#include "physics/physics.h"
#include "scene/registry.h"
#include "trains/train.h"

namespace td {

namespace {
constexpr const char* kPickState = "Station_pick";
}

void StationPoint::Awake() {
    SceneObject* station = Obj().Find("Station");
    if (!station) {
        Log::Error("StationPoint \"" + Obj().name + "\": template has no child \"Station\"");
        return;
    }
    auto* thrower = station->GetComponent<EventThrow>();
    // The forwarder is added when the template lacks one, so the hooks below have something to
    // attach to.
    if (!thrower) thrower = station->AddComponent<EventThrow>();
    thrower->OnMouseDownThrow += WeakCall(this, &StationPoint::HandleMouseDownDClick);
    thrower->OnTriggerEnterThrow += WeakCall(this, &StationPoint::HandleStationTrigger);
}

// The type is written td::Train because this method hides the name inside the class. Each call
// adds a subscription, so bind a train once.
void StationPoint::Train(td::Train* value) {
    train = Ref<td::Train>(value);
    if (!value) return;
    value->OnStartClick += WeakCall(this, &StationPoint::HandleTrainClick);
}

void StationPoint::Init(StationType type, const Vec3& start, const Vec3& end) {
    Type = type;
    const bool isStart = type == StationType::START;
    Obj().SetPosition(isStart ? start : end);
    // Each station faces the other: from (0,0,0) to (3,0,0) the start gets (3,0,0) and the end
    // (-3,0,0).
    direction = isStart ? end - start : start - end;
    Obj().RotateWorld({0, 0, HeadingDeg(direction)});
    td::Train* t = train.get();
    if (!t) return;
    SceneObject* marker = Obj().Find("TrainMarker");
    if (!marker) {
        Log::Error("StationPoint \"" + Obj().name + "\": template has no child \"TrainMarker\"");
        return;
    }
    // Read after the station has moved and turned, since the marker moves with it.
    t->Init(marker->Position(), end, this);
}

void StationPoint::UpdateTorward(const Vec3& start, const Vec3& end) {
    Vec3 newDir = end - start;
    // Old minus new, because the turn below is about -z: from 0 to 90 degrees gives -90 about -z,
    // which is +90 about +z.
    float delta = HeadingDeg(direction) - HeadingDeg(newDir);
    Vec3 at = Obj().Position();
    Obj().RotateAround(at, {0, 0, -1}, delta);
    if (Type == StationType::START)
        if (auto* t = train.get()) t->Rotate(at, direction, newDir);
    // Stored last, as the train's turn above needs the old direction.
    direction = newDir;
}

void StationPoint::Expansion() {
    if (!animator) {
        SceneObject* station = Obj().Find("Station");
        if (station) animator = Ref<Animator>(station->GetComponent<Animator>());
    }
    Animator* a = animator.get();
    if (!a) {
        Log::Error("StationPoint \"" + Obj().name + "\": child \"Station\" has no Animator for \"" + kPickState + "\"");
        return;
    }
    a->Play(kPickState, 0, 0);
}

void StationPoint::HandleMouseDownDClick() {
    td::Train* t = train.get();
    // A station with no train bound raises nothing here.
    if (t && !t->IsRunning()) OnClick();
}

void StationPoint::HandleTrainClick(int /*pathNo*/) {
    td::Train* t = train.get();
    if (t && !t->IsRunning()) OnClick();
}

void StationPoint::OnPointerUp() { OnClick(); }

void StationPoint::OnTriggerEnter(Collider& other) { HandleStationTrigger(other); }

void StationPoint::HandleStationTrigger(Collider& other) {
    if (other.Obj().CompareTag("Train")) Expansion();
}

// Read from the object's own x axis, so it gives the rotation actually shown, not the stored
// `direction`.
float StationPoint::HeadingDegrees() const { return HeadingDeg(Obj().Right()); }

void StationPoint::Serialize(FieldReader& r) { r.Field("Type", Type); }

}  // namespace td
