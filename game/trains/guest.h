#pragma once
// A guest figure waiting at an intermediate stop.
#include "base/math.h"
#include "motion/tween.h"
#include "scene/object.h"

namespace td {

class Guest : public Component {
public:
    SequenceRef sequence;  // the current jump sequence; empty until the first jump

    // Endless hop cycle (1.9 s) after `delay` seconds; the stop draws it at
    // random, up to kMaxJumpDelay, so the guests do not hop in step.
    static constexpr float kMaxJumpDelay = 1.2f;
    void Jump(float delay);
    // Lands at once (z back to 0).
    void StopJump();
    // Flies to `point`, then shrinks away.
    void FadeIn(const Vec3& point);

    // The board is seen from above, so hops off the board (along -z) show as
    // the child "Figure" lifting up the screen.
    void Update() override;

private:
    bool faded_ = false;
    Ref<SceneObject> figure_;
};

}  // namespace td
