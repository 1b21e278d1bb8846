#pragma once
// One moving part of a train (the front part or a cabin). The part object
// carries this component, its mesh and a "Train"-tagged trigger; its parent
// is the handle that is moved and turned; the handle's parent is the train.
#include <vector>

#include "base/event.h"
#include "base/math.h"
#include "motion/tween.h"
#include "scene/object.h"

namespace td {

class Animator;
class Collider;

class TrainFollower : public Component {
public:
    Event<> OnArrived;         // the part reached the end of its waypoints
    Event<> OnStartClick;      // pointer released on the part
    Event<> OnStationArrived;  // the running part touched an intermediate stop
    bool isRuning = false;
    float speed = 3.8f;  // world units per second
    Ref<SceneObject> handle;
    Vec3 direction{0, 0, 0};
    std::vector<Vec3> waypoint;
    int _wayPointIndex = 0;
    float headerOffset = 0.35f;  // gap in front of a following part
    Ref<Animator> animator;

    // Places the handle at `start` facing `end`; plays "train_chuxian".
    void Init(const Vec3& start, const Vec3& end);
    // Runs along `path` (the handle already stands on path[0]). Ignored while running.
    void Run(const std::vector<Vec3>& path);
    // Where a part following this one starts, then the waypoints still ahead.
    std::vector<Vec3> WayPoint() const;
    // Local scale times the mesh's bounding box size.
    Vec3 Bounds() const;
    // Length of the polyline; 0 for fewer than two points.
    static float mileage(const std::vector<Vec3>& path);
    void HandleWaypoint(int index);
    // Turns the handle around `center` from heading `dir` to heading `newDir`.
    void Rotate(const Vec3& center, const Vec3& dir, const Vec3& newDir);
    // Sets the initial heading towards `end`.
    void rotate(const Vec3& start, const Vec3& end);

    bool IsRuning() const { return isRuning; }
    // The heading the handle shows, in degrees about the board normal.
    float HeadingDegrees() const;

    void Awake() override;
    void OnPointerUp() override;
    void OnTriggerEnter(Collider& other) override;
    void Serialize(FieldReader& r) override;

private:
    SceneObject* Handle();
    void RunEnded();  // shrinks away and reports arrival
    TweenRef runTween_;
};

}  // namespace td
