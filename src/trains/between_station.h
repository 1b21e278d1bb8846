#pragma once
// An intermediate stop. Template: tag "BetweenPoint", a trigger collider,
// child "Guests" (its direct children carry Guest), child "Point" (the
// marker shown while no handle covers the stop).
#include <functional>
#include <vector>

#include "engine/event.h"
#include "engine/object.h"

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

    void OnPositionChecked();  // a handle was placed onto the stop
    void OnPositionOut();      // the covering handle left or was picked up
    void DoJump();
    void StopJump();
    void FadeIn();

    // Shown guests (hidden ones take part in nothing).
    std::vector<Guest*> ShownGuests() const;
    // Re-draws which guests are hidden: at most 4, each when `draw()` > 0.8.
    void HideRandomGuests(const std::function<float()>& draw);

    void Awake() override;
    void OnDisable() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerStay(Collider& other) override;

private:
    bool IsRunningTrainPart(Collider& other) const;
    void TakeGuests();
};

}  // namespace td
