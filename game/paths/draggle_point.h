#pragma once
// The handle at an inner corner of a path. Dragging it moves the corner;
// dropped on an intermediate stop it snaps onto it; dropped on an obstacle
// or another handle it asks the path to remove the corner.
//
// Template: tag "DraggingPoint", a trigger collider, children "Point"
// (normal marker) and "XSymbol" (cancel marker).
#include <cstdint>
#include <string>
#include <vector>

#include "base/event.h"
#include "base/math.h"
#include "paths/board_area.h"
#include "paths/drag_event.h"
#include "paths/versioned.h"
#include "scene/object.h"

namespace td {

class Collider;

class DragglePoint final : public Component {
public:
    Event<const DragEvent&> OnDragCallback;
    Event<const DragEvent&> OnRemoveCallback;
    bool isCanel = false;
    Vec3 lastTouchPosition{0, 0, 0};
    // The stop whose volume the handle is in (the last one entered).
    Ref<SceneObject> betweenPoint;
    // Template of the placement effect (resource path).
    std::string CorrectPosEffect;
    Ref<SceneObject> correctEffect;
    // Set by the handle itself: the stays it stops hearing at rest depend on
    // these (see Unsettle).
    bool IsStayInObstacle = false;
    CountedFlag IsDraging = false;  // the board's judge reads its count
    bool IsAligning = false;
    // The handle rests on a stop (the one in RestingOn()).
    bool IsInStation = false;

    bool IsCanel() const { return isCanel; }
    SceneObject* RestingOn() const { return restingOn_.get(); }

    void SetDragPosition(const Vec3& position);
    void DragFinish();
    void Place();
    void AlignToBetween();
    void CheckMoved();
    void ShowCanel();
    void HideCanel();
    // A rebuilt board. Rest: the corner was put in place, as a finished drag
    // leaves it (no effect, no sound). Settle, once the contacts are known:
    // a handle in a stop's volume takes its place on the stop.
    void Rest();
    // Taken up without a pointer (the keyboard): a press without the lift.
    void Lift();
    void Settle();

    void OnPointerDown() override;
    void OnPointerDrag() override;
    void OnPointerUp() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerStay(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    void OnDisable() override;
    void Serialize(FieldReader& r) override;

private:
    // Whether the contact changed what the handle is over, its marks or
    // its stop.
    bool Touching(Collider& other);
    // The cancel mark follows what the handle is over now: any obstacle, or
    // (while held) any other handle. Counted, so leaving one of two that
    // overlap keeps the mark whatever order the reports come in. Returns
    // whether the marks changed.
    bool Recount();
    // Stays re-derive the marks from every volume the handle touches. Once a
    // whole step of them changed nothing they would go on changing nothing,
    // so the handle stops hearing them until something they depend on
    // changes: a contact begins or ends, a drag starts or ends, a mark or the
    // stop is cleared. Then it hears them again from that step on.
    void Unsettle();
    std::uint64_t PhysicsStep() const;
    std::uint64_t unsettledAt_ = 0;  // physics step of the last change
    std::uint64_t roundStep_ = 0;    // the step whose stays are being heard
    bool roundChanged_ = false;
    DragEvent MakeEvent(const Vec3& delta) const;
    void SetMarker(const char* child, bool on);
    void RestOn(SceneObject& stopObj);
    void LeaveStop();
    // The stop this handle has told it rests there; it tells it again when
    // it leaves, whichever way (lifted, moved off, removed, destroyed).
    Ref<SceneObject> restingOn_;
    HeldCorner held_;
    std::vector<Ref<Collider>> overObstacles_, overHandles_;
};

}  // namespace td
