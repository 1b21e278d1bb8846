#pragma once
// Pointer helpers shared by the path, station and level code.
#include "base/event.h"
#include "base/math.h"
#include "scene/object.h"

namespace td {

class Collider;

class Utils {
public:
    // Board position under the pointer: this frame's hit (nearest the
    // camera) laid onto z = 0. (0,0,0) and false when nothing is hit.
    static bool GetRaycastPoint(Vec3& position);
    // Where a held corner sits relative to the finger.
    static Vec3 GetTouchOffset() { return {0.05f, 1.1f, 0.f}; }
    // A mouse holds a corner exactly under the pointer; touch keeps the
    // touch offset so the finger does not hide it.
    static bool PointerIsMouse();
    static Vec3 GrabOffset() { return PointerIsMouse() ? Vec3(0) : GetTouchOffset(); }
    // 100 pixels per board unit.
    static float PixelToUnit(int pixel) { return static_cast<float>(pixel) / 100.f; }
    // Destroys every child at once (not at frame end).
    static void DestroyChilds(SceneObject* obj);
};

// Forwards a child's pointer and trigger events to whoever subscribes.
class EventThrow : public Component {
public:
    Event<> OnMouseUpThrow;
    Event<> OnMouseDownThrow;
    Event<Collider&> OnTriggerEnterThrow;
    Event<Collider&> OnTriggerExitThrow;

    void OnPointerDown() override { OnMouseDownThrow(); }
    void OnPointerUp() override { OnMouseUpThrow(); }
    void OnTriggerEnter(Collider& other) override { OnTriggerEnterThrow(other); }
    void OnTriggerExit(Collider& other) override { OnTriggerExitThrow(other); }
};

}  // namespace td
