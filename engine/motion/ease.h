#pragma once
// Easing curves: how a tween's fraction of time becomes a fraction of its
// change. Only the curves the game uses.

namespace td {

enum class Ease {
    Linear,
    OutQuad,  // the default of value and transform tweens
    OutQuint,
    OutBack,  // overshoots 1 on the way
    InOutBounce,
};

// The eased fraction of `t` (clamped to 0..1); every curve gives 0 at 0 and
// 1 at 1.
float EaseValue(Ease e, float t);

}  // namespace td
