#pragma once
// A fixed object on the board that paths must avoid. It shows the warning
// colour while any road piece lies over it; the path's blocked state is
// tracked by the road pieces themselves.
#include "base/math.h"
#include "scene/object.h"

namespace td {

class Collider;
class MeshRenderer;

class TrainObstacle : public Component {
public:
    // Replaced at creation by the colour of the renderer's second material.
    Color DefaultColor{243.f / 255.f, 149.f / 255.f, 57.f / 255.f, 1.f};
    // Road contacts currently counted; not clamped.
    int blockCount = 0;

    static constexpr Color kWarningColor{239.f / 255.f, 68.f / 255.f, 68.f / 255.f, 1.f};

    void Warning();
    void Normal();
    void SetNormal();
    // Flashes the tinted part a few times (a refused start points here).
    void Pulse();

    void Awake() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

private:
    // The renderer whose second material changes colour; nullptr when the
    // template has no renderer with two materials.
    MeshRenderer* Tinted() const;
    void HandleEnter(Collider& other);
    void HandleExit(Collider& other);
    // One step of Pulse: the shown colour `t` of the way towards white.
    void PulseTint(float t);
};

}  // namespace td
