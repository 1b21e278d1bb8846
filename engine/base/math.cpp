/*
 * Recovers from a rotation the degree angles that EulerToQuat turns back into it.
 */
#include "base/math.h"

#include <cmath>

namespace td {

Vec3 QuatToEuler(const Quat& qin) {
    Quat q = glm::normalize(qin);
    // Rotation matrix of q = qy * qx * qz.
    glm::mat3 m = glm::mat3_cast(q);
    // m[col][row]
    float sx = -m[2][1];
    // Rounding can leave the sine just past 1, where asin gives NaN.
    sx = std::fmax(-1.f, std::fmin(1.f, sx));
    float x = std::asin(sx);
    float y, z;
    if (std::fabs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Near x = 90 or -90, y and z turn about one axis, so y takes the whole turn.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    auto wrap = [](float r) {
        float d = r * kRad2Deg;
        d = std::fmod(d, 360.f);
        if (d < 0) d += 360.f;
        return d;
    };
    return {wrap(x), wrap(y), wrap(z)};
}

}  // namespace td
