#pragma once
// One straight piece of a path: spans startPoint -> endPoint, turns presses
// and drags into events for its path and counts the obstacles it lies over.
#include <vector>

#include "base/event.h"
#include "base/math.h"
#include "paths/board_area.h"
#include "paths/drag_event.h"
#include "scene/object.h"

namespace td {

class Collider;

class PathSegment : public Component {
public:
    Vec3 startPoint{0, 0, 0};
    Vec3 endPoint{0, 0, 0};
    Event<const DragEvent&> OnDragCallback;
    Event<const SegmentEvent&> OnCreateSegment;
    Event<bool> OnBlockStateChange;
    Event<SceneObject*> OnMouseUpCallback;
    // Obstacle volumes currently overlapped, in the order they were met.
    std::vector<Ref<Collider>> obstacles;
    float width = 1;
    Vec3 lastPosition{0, 0, 0};

    const Vec3& StartPoint() const { return startPoint; }
    const Vec3& EndPoint() const { return endPoint; }

    void Init(const Vec3& start, const Vec3& end, float w);
    void SetStartPoint(const Vec3& start);
    void SetEndPoint(const Vec3& end);
    void DrawTo(const Vec3& direction) { SetEndPoint(endPoint + direction); }

    void Scale();
    void ResetPosition();
    void Rotate(const Vec3& center, const Vec3& oldPos, const Vec3& newPos);
    void HandleSegment();

    void OnPointerDown() override;
    void OnPointerDrag() override;
    void OnPointerUp() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    void OnDisable() override;
    void Serialize(FieldReader& r) override;

private:
    void MoveEnd(Vec3& end, const Vec3& fixed, const Vec3& to);
    HeldCorner held_;  // the end corner this segment's drag moves
};

}  // namespace td
