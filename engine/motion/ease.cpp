#include "motion/ease.h"

// tweeny's headers use fixed-width integers without including them.
#include <cstdint>

#include <tweeny.h>

namespace td {

float EaseValue(Ease e, float t) {
    // The curves are only ever run over 0..1 (some misbehave with another
    // start), and the ends are pinned so every tween lands exactly.
    if (!(t > 0.f)) return 0.f;
    if (t >= 1.f) return 1.f;
    using E = tweeny::easing;
    switch (e) {
        case Ease::Linear: return t;
        case Ease::OutQuad: return E::quadraticOut.run(t, 0.f, 1.f);
        case Ease::OutQuint: return E::quinticOut.run(t, 0.f, 1.f);
        case Ease::OutBack: return E::backOut.run(t, 0.f, 1.f);
        case Ease::InOutBounce: return E::bounceInOut.run(t, 0.f, 1.f);
    }
    return t;
}

}  // namespace td
