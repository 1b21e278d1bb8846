#pragma once
// One end of a path's station pair. Template: child "Station" (visible
// station with a collider and an Animator holding "Station_pick"), child
// "TrainMarker" (where the waiting train's front part stands). Faces +x at
// zero rotation.
#include "base/event.h"
#include "base/math.h"
#include "scene/object.h"

namespace td {

class Animator;
class Collider;
class Train;

enum class StationType { START = 0, END = 1 };

class StationPoint : public Component {
public:
    StationType Type = StationType::START;
    Event<> OnClick;
    Ref<Animator> animator;
    Vec3 direction{1, 0, 0};
    Ref<td::Train> train;

    // Binds the waiting train and subscribes to its click; set before Init.
    void Train(td::Train* value);
    void Init(StationType type, const Vec3& start, const Vec3& end);
    // Turns to face from `start` towards `end`; a start station swings its
    // waiting train with it.
    void UpdateTorward(const Vec3& start, const Vec3& end);
    // Plays the pick-up animation from its start.
    void Expansion();
    void HandleMouseDownDClick();
    void HandleTrainClick(int pathNo);

    // The heading the station shows, in degrees about the board normal.
    float HeadingDegrees() const;

    void Awake() override;
    void OnPointerUp() override;
    void OnTriggerEnter(Collider& other) override;
    void Serialize(FieldReader& r) override;

private:
    void HandleStationTrigger(Collider& other);
};

}  // namespace td
