#include "paths/draggle_point.h"

#include "base/log.h"
#include "core/utils.h"
#include "draw/particles.h"
#include "files/resources.h"
#include "physics/physics.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "sounds/audio_manager.h"
#include "trains/between_station.h"

namespace td {

namespace {

void PlaySound(const char* name) {
    // Decoration only: a missing clip is logged by the audio manager.
    if (auto* audio = AudioManager::Main()) audio->PlayNewSound(name);
}

BetweenStation* StopOf(const Ref<SceneObject>& obj) {
    SceneObject* o = obj.get();
    return o ? o->GetComponent<BetweenStation>() : nullptr;
}

}  // namespace

DragEvent DragglePoint::MakeEvent(const Vec3& delta) const {
    DragEvent e;
    e.dragObject = DragObject::DRAGGLE;
    e.position = Obj().Position();
    e.deltPos = delta;
    e.sender = &Obj();
    return e;
}

void DragglePoint::Lift() {
    LeaveStop();
    PlaySound("PathSelected");
    IsDraging = true;
    Unsettle();
}

void DragglePoint::Rest() {
    IsDraging = false;
    Unsettle();
}

std::uint64_t DragglePoint::PhysicsStep() const {
    Scene* s = Obj().GetScene();
    return s ? s->physics().StepCount() : 0;
}

void DragglePoint::Unsettle() {
    unsettledAt_ = PhysicsStep();
    HearStays(true);
}

void DragglePoint::OnPointerDown() {
    Lift();
    Utils::GetRaycastPoint(lastTouchPosition);
    // Lift the corner clear of a finger (a mouse leaves it where it is).
    if (OnDragCallback.HasSubscribers()) OnDragCallback(MakeEvent(Utils::GrabOffset()));
    held_.Begin();
}

void DragglePoint::OnPointerDrag() {
    if (!OnDragCallback.HasSubscribers()) return;
    Vec3 p;
    Utils::GetRaycastPoint(p);  // the origin when nothing is hit, used anyway
    Ref<DragglePoint> self(this);
    OnDragCallback(MakeEvent(held_.Step(Obj().Position(), p - lastTouchPosition)));
    if (!self) return;
    held_.After(Obj().Position());
    lastTouchPosition = p;
}

void DragglePoint::OnPointerUp() {
    IsDraging = false;
    Unsettle();
    // The handle may be removed by the first CheckMoved; the rest is then
    // harmless (the path ignores a second request).
    Ref<DragglePoint> self(this);
    Place();
    if (!self) return;
    CheckMoved();
    if (!self) return;
    AlignToBetween();
    if (!self) return;
    CheckMoved();
}

void DragglePoint::SetDragPosition(const Vec3& position) {
    // A corner moved by a segment drag counts as dragged too.
    if (!IsAligning && !IsDraging) {
        IsDraging = true;
        Unsettle();
    }
    IsAligning = false;
    Obj().SetPosition(position);
}

void DragglePoint::DragFinish() {
    IsDraging = false;
    Unsettle();
    Ref<DragglePoint> self(this);
    Place();
    if (self) CheckMoved();
}

void DragglePoint::Place() {
    AlignToBetween();
    if (!correctEffect && !CorrectPosEffect.empty()) {
        SceneObject* fx = Resources::Instantiate(CorrectPosEffect, &Obj());
        correctEffect = Ref<SceneObject>(fx);
    }
    if (SceneObject* fx = correctEffect.get()) {
        fx->SetPosition(Obj().Position());
        if (auto* ps = fx->GetComponentInChildren<ParticleSystem>(true)) {
            ps->Clear();
            ps->Play();
        }
    }
    PlaySound("PlaceChecked");
}

void DragglePoint::AlignToBetween() {
    SceneObject* stopObj = betweenPoint.get();
    if (!stopObj) return;
    DragEvent e = MakeEvent(stopObj->Position() - Obj().Position());
    IsAligning = true;
    if (OnDragCallback.HasSubscribers()) OnDragCallback(e);
    // A handle its path is about to remove never rests: the stop would count
    // as covered with nothing on it.
    if (isCanel && OnRemoveCallback.HasSubscribers()) return;
    if (SceneObject* stop = betweenPoint.get()) RestOn(*stop);
}

void DragglePoint::RestOn(SceneObject& stopObj) {
    if (restingOn_.get() != &stopObj) LeaveStop();
    restingOn_ = Ref<SceneObject>(&stopObj);
    IsInStation = true;
    if (auto* stop = stopObj.GetComponent<BetweenStation>()) stop->OnPositionChecked(Obj());
}

void DragglePoint::Settle() {
    if (betweenPoint) AlignToBetween();
}

void DragglePoint::CheckMoved() {
    if (!isCanel || !OnRemoveCallback.HasSubscribers()) return;
    DragEvent e;
    e.dragObject = DragObject::DRAGGLE;
    e.sender = &Obj();
    OnRemoveCallback(e);
}

void DragglePoint::SetMarker(const char* child, bool on) {
    if (SceneObject* c = Obj().Find(child)) c->SetActive(on);
}

void DragglePoint::ShowCanel() {
    isCanel = true;
    SetMarker("Point", false);
    SetMarker("XSymbol", true);
}

void DragglePoint::HideCanel() {
    isCanel = false;
    IsStayInObstacle = false;
    Unsettle();
    SetMarker("XSymbol", false);
    SetMarker("Point", true);
}

void DragglePoint::LeaveStop() {
    IsInStation = false;
    Ref<SceneObject> was = restingOn_;
    restingOn_.reset();
    if (auto* stop = StopOf(was)) stop->OnPositionOut(Obj());
}

void DragglePoint::OnDisable() {
    // No trigger exit comes for a disabled or destroyed handle.
    LeaveStop();
    betweenPoint.reset();
    overObstacles_.clear();
    overHandles_.clear();
    Unsettle();
}

namespace {

// Whether the list changed: not when `c` was only taken out and put back.
bool Keep(std::vector<Ref<Collider>>& list, Collider& c, bool on) {
    const std::size_t before = list.size();
    bool had = false;
    // Gone or switched off since: no exit may come for those.
    std::erase_if(list, [&](const Ref<Collider>& r) {
        Collider* x = r.get();
        if (x && x == &c) {
            had = true;
            return true;
        }
        return !x || x->Obj().IsDestroyed() || !x->IsActiveAndEnabled();
    });
    if (on) list.emplace_back(&c);
    return list.size() != before || had != on;
}

}  // namespace

bool DragglePoint::Recount() {
    const bool over = !overObstacles_.empty() || (IsDraging && !overHandles_.empty());
    const bool changed = IsStayInObstacle != !overObstacles_.empty() || over != isCanel;
    IsStayInObstacle = !overObstacles_.empty();
    if (over && !isCanel)
        ShowCanel();
    else if (!over && isCanel)
        HideCanel();
    return changed;
}

// Enter and stay both say the handle is over `other` now.
bool DragglePoint::Touching(Collider& other) {
    SceneObject& o = other.Obj();
    if (o.CompareTag("Obstacle")) {
        const bool kept = Keep(overObstacles_, other, true);
        return Recount() || kept;
    } else if (o.CompareTag("DraggingPoint")) {
        const bool kept = Keep(overHandles_, other, true);
        // A resting handle never shows the mark for a handle over it.
        if (IsDraging) return Recount() || kept;
        return kept;
    } else if (o.CompareTag("BetweenPoint")) {
        if (betweenPoint.get() != &o) {
            betweenPoint = Ref<SceneObject>(&o);
            return true;
        }
    }
    return false;
}

void DragglePoint::OnTriggerEnter(Collider& other) {
    Unsettle();
    Touching(other);
}

void DragglePoint::OnTriggerStay(Collider& other) {
    const std::uint64_t step = PhysicsStep();
    if (step != roundStep_) {
        // The stays of roundStep_ are all heard. Nothing changed since the
        // step before it and they changed nothing: neither would this one.
        const bool settled = roundStep_ > unsettledAt_ && !roundChanged_ && !IsDraging;
        roundStep_ = step;
        roundChanged_ = false;
        if (settled) {
            HearStays(false);
            return;
        }
    }
    if (Touching(other)) roundChanged_ = true;
}

void DragglePoint::OnTriggerExit(Collider& other) {
    Unsettle();
    SceneObject& o = other.Obj();
    if (o.CompareTag("Obstacle")) {
        Keep(overObstacles_, other, false);
        Recount();
    } else if (o.CompareTag("DraggingPoint")) {
        Keep(overHandles_, other, false);
        // Dropped, the mark stays as the drop found it.
        if (IsDraging) Recount();
    } else if (o.CompareTag("BetweenPoint")) {
        if (restingOn_.get() == &o) LeaveStop();
        if (betweenPoint.get() == &o) betweenPoint.reset();
    }
}

void DragglePoint::Serialize(FieldReader& r) { r.Field("CorrectPosEffect", CorrectPosEffect); }

}  // namespace td
