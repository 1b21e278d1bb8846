/*
 * Counts the "Road" colliders touching the obstacle and shows the count as a tint on the
 * renderer's second material. Contacts come from the object's own trigger callbacks and from the
 * "base" children wired in Awake, and both routes end in HandleEnter and HandleExit. Pulse
 * animates the same material and reads the count to choose its base colour.
 */
#include "trains/train_obstacle.h"

#include "base/log.h"
#include "core/utils.h"
#include "draw/render.h"
#include "motion/tween.h"
#include "physics/physics.h"
#include "scene/registry.h"

namespace td {

namespace {
bool IsRoad(const Collider& c) { return c.ObjPtr() && c.Obj().CompareTag("Road"); }
}  // namespace

MeshRenderer* TrainObstacle::Tinted() const {
    MeshRenderer* r = Obj().GetComponent<MeshRenderer>();
    // A child is searched only when the object has no renderer of its own; an own renderer with a
    // single material still gives nullptr.
    if (!r) r = Obj().GetComponentInChildren<MeshRenderer>(true);
    return (r && r->materials.size() >= 2) ? r : nullptr;
}

void TrainObstacle::Awake() {
    MeshRenderer* r = Tinted();
    if (!r) {
        // A template fault: without a second material there is nothing to
        // recolour, and the "base" volumes stay unwired.
        Log::Error("TrainObstacle on \"" + Obj().name + "\": needs a MeshRenderer with at least two materials");
        return;
    }
    // Read before the triggers are wired, so the warning colour cannot be taken for the default.
    DefaultColor = r->materials[1].color;
    for (SceneObject* child : Obj().Children()) {
        if (child->name != "base") continue;
        auto* thrower = child->AddComponent<EventThrow>();
        thrower->OnTriggerEnterThrow += WeakCall(this, &TrainObstacle::HandleEnter);
        thrower->OnTriggerExitThrow += WeakCall(this, &TrainObstacle::HandleExit);
    }
}

void TrainObstacle::Warning() {
    ++blockCount;
    if (MeshRenderer* r = Tinted()) r->materials[1].color = kWarningColor;
}

void TrainObstacle::Normal() {
    if (MeshRenderer* r = Tinted()) r->materials[1].color = DefaultColor;
}

void TrainObstacle::SetNormal() {
    int before = blockCount--;
    // Only the step from 1 to 0 restores the colour: with two roads on the obstacle, the first
    // exit leaves it in the warning colour.
    if (before == 1) Normal();
}

void TrainObstacle::Pulse() {
    if (!Tinted()) return;
    Tweens().KillTarget(&Obj(), true);
    // Six legs of 0.15 seconds last 0.9 seconds, and an even number of yoyo legs ends at t = 0, on
    // the unblended colour.
    Tweens()
        .To([] { return 0.f; }, WeakCall(this, &TrainObstacle::PulseTint), 1.f, 0.15)
        .SetEase(Ease::Linear)
        .SetLoops(6, LoopType::Yoyo)
        .SetTarget(&Obj())
        .LinkTo(this);
}

void TrainObstacle::PulseTint(float t) {
    MeshRenderer* r = Tinted();
    if (!r) return;
    // Chosen anew at each step, so a road that arrives or leaves during the pulse changes the base
    // colour.
    const Color c = blockCount > 0 ? kWarningColor : DefaultColor;
    const float k = t * 0.7f;  // towards white
    r->materials[1].color = {c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a};
}

void TrainObstacle::HandleEnter(Collider& other) {
    if (IsRoad(other)) Warning();
}

void TrainObstacle::HandleExit(Collider& other) {
    if (IsRoad(other)) SetNormal();
}

void TrainObstacle::OnTriggerEnter(Collider& other) { HandleEnter(other); }
void TrainObstacle::OnTriggerExit(Collider& other) { HandleExit(other); }

}  // namespace td
