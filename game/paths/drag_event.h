#pragma once
// Records passed from segments and handles up to their path.
#include "base/math.h"

namespace td {

class SceneObject;

// Who sent a DragEvent. Only SEGMENT and DRAGGLE are produced.
enum class DragObject : int {
    SEGMENT = 0,
    DRAGGLE = 1,
    BETWEEN_CHECKED = 2,
    BETWEEN_CANCEL = 3,
    DONE = 4,
};

struct DragEvent {
    DragObject dragObject = DragObject::SEGMENT;
    Vec3 position{0, 0, 0};  // the sender's position (a segment sends the pointer's)
    Vec3 deltPos{0, 0, 0};   // how far the corner is to move
    SceneObject* sender = nullptr;
};

// Raised when a segment is pressed.
struct SegmentEvent {
    Vec3 startPoint{0, 0, 0};  // the proposed new corner
    Vec3 endPoint{0, 0, 0};    // the segment's end at the time of the press
    SceneObject* sender = nullptr;
};

}  // namespace td
