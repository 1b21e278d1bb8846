#pragma once
// Shared maths types: the board is the x-y plane, headings are degrees
// about +z (atan2, factor 57.29578), positive turns take +x toward +y.
#define GLM_ENABLE_EXPERIMENTAL
#include <cstddef>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace td {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

constexpr float kRad2Deg = 57.29578f;
constexpr float kDeg2Rad = 1.0f / 57.29578f;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

// Rotation from Euler angles in degrees, applied z, then x, then y about the
// world axes (the usual engine convention).
inline Quat EulerToQuat(const Vec3& deg) {
    Quat qx = glm::angleAxis(deg.x * kDeg2Rad, Vec3(1, 0, 0));
    Quat qy = glm::angleAxis(deg.y * kDeg2Rad, Vec3(0, 1, 0));
    Quat qz = glm::angleAxis(deg.z * kDeg2Rad, Vec3(0, 0, 1));
    return qy * qx * qz;
}

// Euler angles in degrees (0..360) matching EulerToQuat.
Vec3 QuatToEuler(const Quat& q);

inline float HeadingDeg(const Vec3& d) { return std::atan2(d.y, d.x) * kRad2Deg; }

// Counter-clockwise convex hull by monotone chain of the `n` points at
// `pts`, sorted by x then y. Collinear and repeated points are dropped; the
// turn test is computed in `Real`. `hull` has room for 2n points; returns
// the hull's size (meaningful for n >= 3).
template <class Real, class P>
std::size_t MonotoneChain(const P* pts, std::size_t n, P* hull) {
    auto turn = [](const P& o, const P& a, const P& b) {
        return (Real(a.x) - Real(o.x)) * (Real(b.y) - Real(o.y)) - (Real(a.y) - Real(o.y)) * (Real(b.x) - Real(o.x));
    };
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    for (std::size_t i = n - 1, t = k + 1; i-- > 0;) {
        while (k >= t && turn(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    return k - 1;
}

}  // namespace td
