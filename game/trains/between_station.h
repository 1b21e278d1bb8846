#pragma once
// An intermediate stop. Template: tag "BetweenPoint", a trigger collider,
// child "Guests" (its direct children carry Guest), child "Point" (the
// marker shown while no handle covers the stop).
#include <functional>
#include <random>
#include <vector>

#include "base/event.h"
#include "scene/object.h"

namespace td {

class Collider;
class Guest;

class BetweenStation : public Component {
public:
    bool IsStop = false;
    bool IsFinished = false;
    bool _isJumping = false;
    Event<bool> OnCheckStatChange;  // new covered state, once per change

    bool IsJumping() const { return _isJumping; }
    // Notifies when there is a subscriber, the value changes and the stop is
    // not finished; then stores the value.
    void IsJumping(bool value);
    bool Checked() const { return _isJumping; }

    // The stop is covered while at least one handle rests on it: a handle
    // placed onto it, and that handle leaving (lifted, moved off, removed or
    // destroyed). Covered <-> uncovered transitions hop or land the guests
    // and notify; the same handle placed twice, or a second handle, does not.
    // Once set (the level root does so for its stops), cover comes from the
    // rule book through ShowCovered and the resting handles decide nothing.
    bool judged = false;
    void ShowCovered(bool covered);

    void OnPositionChecked(SceneObject& handle);
    void OnPositionOut(const SceneObject& handle);
    int RestingHandles() const;
    void DoJump();
    void StopJump();
    void FadeIn();

    // Shown guests (hidden ones take part in nothing).
    std::vector<Guest*> ShownGuests() const;
    // Re-draws which guests are hidden: at most 4, each when `draw()` > 0.8.
    void HideRandomGuests(const std::function<float()>& draw);

    void Awake() override;
    void OnDisable() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerStay(Collider& other) override;

private:
    // Follows the cover to what rests on the stop.
    void SyncCover();
    std::vector<Ref<SceneObject>> resting_;
    bool IsRunningTrainPart(Collider& other) const;
    void TakeGuests();
    void GuestsJump();  // after the stop's hop, unless it was stopped meanwhile
    std::mt19937 rng_;  // which guests are hidden, when each starts to jump
};

}  // namespace td
