#pragma once
#include <algorithm>
#include <cmath>

#include "base/math.h"

namespace td {

// Where a corner may rest: a rectangle with rounded corners (the board's
// inside edge less a handle's radius, and clear of the buttons over it).
struct BoardArea {
    Vec2 min{0, 0}, max{0, 0};  // an empty rectangle means unbounded
    float corner = 0;           // corner radius

    bool Bounded() const { return max.x > min.x && max.y > min.y; }

    // The nearest point of the area (z kept).
    Vec3 Clamp(Vec3 p) const {
        if (!Bounded()) return p;
        p.x = std::clamp(p.x, min.x, max.x);
        p.y = std::clamp(p.y, min.y, max.y);
        const Vec2 half = (max - min) * 0.5f, mid = (max + min) * 0.5f;
        const float r = std::min({corner, half.x, half.y});
        if (r <= 0) return p;
        // In a corner square: pull onto the arc.
        const Vec2 q{p.x - mid.x, p.y - mid.y};
        const Vec2 c{half.x - r, half.y - r};
        Vec2 d{std::abs(q.x) - c.x, std::abs(q.y) - c.y};
        if (d.x <= 0 || d.y <= 0) return p;
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        if (len <= r) return p;
        d *= r / len;
        p.x = mid.x + std::copysign(c.x + d.x, q.x);
        p.y = mid.y + std::copysign(c.y + d.y, q.y);
        return p;
    }
};

// A dragged corner may be held back at the area's edge. Once it is, each
// drag step aims at where the pointer would have taken it, so the corner
// comes back together with the pointer instead of trailing behind it.
struct HeldCorner {
    Vec3 aim{0, 0, 0};
    bool heldBack = false;

    void Begin() { heldBack = false; }
    // The move to ask for, from the corner's place and the pointer's step.
    Vec3 Step(const Vec3& corner, const Vec3& step) {
        const Vec3 move = heldBack ? (aim + step) - corner : step;
        aim = heldBack ? aim + step : corner + step;
        return move;
    }
    // After the move: where the corner really went.
    void After(const Vec3& corner) {
        const Vec3 d = corner - aim;
        heldBack = d.x * d.x + d.y * d.y > 1e-8f;
    }
};

}  // namespace td
