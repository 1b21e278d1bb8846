#pragma once
// Board-plane segments in double precision and the segment-segment test the
// crossing detection is built on.
#include <cmath>

namespace td {

struct Vec2d {
    double x = 0, y = 0;
    bool operator==(const Vec2d&) const = default;
};

inline Vec2d operator+(Vec2d a, Vec2d b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2d operator-(Vec2d a, Vec2d b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2d operator*(double s, Vec2d v) { return {s * v.x, s * v.y}; }
inline double Dot(Vec2d a, Vec2d b) { return a.x * b.x + a.y * b.y; }
// z of the 3D cross product: positive when b lies counter-clockwise of a.
inline double DotPerp(Vec2d a, Vec2d b) { return a.x * b.y - a.y * b.x; }
inline double Distance(Vec2d a, Vec2d b) {
    const Vec2d d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y);
}

// Directions whose perpendicular dot product is within this are parallel;
// a parallel pair is collinear when their lines lie within this distance.
constexpr double kParallelEpsilon = 1e-8;

// Kept as centre, unit direction and half-length. A zero-length segment is a
// point (direction zero). A segment with a non-finite end never intersects.
class Segment2d {
public:
    Segment2d() = default;
    Segment2d(Vec2d start, Vec2d end);

    Vec2d Center() const { return center_; }
    Vec2d Direction() const { return direction_; }
    double Extent() const { return extent_; }
    Vec2d Start() const { return center_ - extent_ * direction_; }
    Vec2d End() const { return center_ + extent_ * direction_; }
    bool IsPoint() const { return extent_ == 0; }
    bool IsFinite() const { return finite_; }

private:
    Vec2d center_;
    Vec2d direction_;
    double extent_ = 0;
    bool finite_ = true;
};

struct SegmentIntersection {
    bool intersects = false;
    // 1: points[0] is the crossing; 2: points[0] and points[1] are the ends of
    // a collinear overlap, in the first segment's direction.
    int count = 0;
    Vec2d points[2];
};

// Where the lines of two segments meet, as signed distances from each centre
// along its direction (s0 on the first, s1 on the second); diff runs from the
// first centre to the second, den is DotPerp(d0, d1) and not near zero.
// FindIntersection and the crossing search both use it, so both round alike.
struct LineCrossing {
    double s0, s1;
};
inline LineCrossing CrossLines(Vec2d diff, Vec2d d0, Vec2d d1, double den) {
    return {DotPerp(diff, d1) / den, DotPerp(diff, d0) / den};
}

// Exact test without interval slack: touching at an end counts as meeting.
SegmentIntersection FindIntersection(const Segment2d& first, const Segment2d& second);

}  // namespace td
