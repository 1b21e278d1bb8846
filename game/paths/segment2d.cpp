/*
 * Builds segments as centre, unit direction and half-length, and finds where two of them meet.
 * FindIntersection sorts a pair into points, crossing lines or parallel lines, and answers with no
 * point, one point or the two ends of an overlap. The centre form lets each range check compare a
 * signed distance with an extent.
 */
#include "paths/segment2d.h"

#include <algorithm>

namespace td {

Segment2d::Segment2d(Vec2d start, Vec2d end) {
    finite_ = std::isfinite(start.x) && std::isfinite(start.y) && std::isfinite(end.x) && std::isfinite(end.y);
    center_ = 0.5 * (start + end);
    const Vec2d d = end - start;
    const double length = std::sqrt(d.x * d.x + d.y * d.y);
    // A zero length skips the division and leaves direction and extent at zero, which is what
    // IsPoint tests.
    if (finite_ && length > 0) {
        direction_ = (1.0 / length) * d;
        extent_ = 0.5 * length;
    }
}

namespace {

SegmentIntersection One(Vec2d p) {
    SegmentIntersection r;
    r.intersects = true;
    r.count = 1;
    r.points[0] = p;
    return r;
}

// A point meets a segment when it lies on the segment's line within the
// tolerance and inside its extent.
bool PointOnSegment(Vec2d p, const Segment2d& s) {
    const Vec2d rel = p - s.Center();
    return std::abs(DotPerp(rel, s.Direction())) <= kParallelEpsilon && std::abs(Dot(rel, s.Direction())) <= s.Extent();
}

}  // namespace

SegmentIntersection FindIntersection(const Segment2d& first, const Segment2d& second) {
    if (!first.IsFinite() || !second.IsFinite()) return {};

    // Points must be handled first: their zero direction makes both perpendicular products zero,
    // so they would pass below as parallel and collinear.
    if (first.IsPoint() || second.IsPoint()) {
        if (first.IsPoint() && second.IsPoint()) {
            if (Distance(first.Center(), second.Center()) <= kParallelEpsilon) return One(first.Center());
            return {};
        }
        const Vec2d p = first.IsPoint() ? first.Center() : second.Center();
        const Segment2d& s = first.IsPoint() ? second : first;
        if (PointOnSegment(p, s)) return One(p);
        return {};
    }

    const Vec2d c0 = first.Center(), d0 = first.Direction();
    const Vec2d d1 = second.Direction();
    const double e0 = first.Extent(), e1 = second.Extent();
    const Vec2d diff = second.Center() - c0;
    const double den = DotPerp(d0, d1);

    if (std::abs(den) > kParallelEpsilon) {
        // c0 + s0*d0 == c1 + s1*d1, solved by crossing with each direction.
        const auto [s0, s1] = CrossLines(diff, d0, d1, den);
        if (std::abs(s0) <= e0 && std::abs(s1) <= e1) return One(c0 + s0 * d0);
        return {};
    }

    // Parallel: only collinear segments can share anything.
    if (!(std::abs(DotPerp(diff, d0)) <= kParallelEpsilon)) return {};
    // Both extents become intervals along d0, measured from c0; the second's own direction does
    // not matter. For (0,0)-(4,0) and (3,0)-(9,0), along is 4, lo is max(-2, 1) = 1 and hi is
    // min(2, 7) = 2, giving (3,0) and (4,0).
    const double along = Dot(diff, d0);
    const double lo = std::max(-e0, along - e1);
    const double hi = std::min(e0, along + e1);
    if (lo < hi) {
        SegmentIntersection r;
        r.intersects = true;
        r.count = 2;
        r.points[0] = c0 + lo * d0;
        r.points[1] = c0 + hi * d0;
        return r;
    }
    // Collinear segments that touch end to end share exactly one point.
    if (lo == hi) return One(c0 + lo * d0);
    return {};
}

}  // namespace td
