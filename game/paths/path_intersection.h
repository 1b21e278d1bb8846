#pragma once
// Crossing points between paths and within one path, on the board plane
// (z is ignored). Results come in a fixed order: every path's own crossings,
// path by path, then each pair of paths a < b, segment of a by segment of b.
//
// The core takes plain vertex lists, one per path, in the caller's order, so it
// does not depend on the scene layer. Callers holding path components gather
// each one's vertex list into such a list and use the vertex-list constructor
// or FindCrossings; nothing else is needed.
#include <vector>

#include "base/math.h"
#include "paths/segment2d.h"

namespace td {

class PathIntersection {
public:
    explicit PathIntersection(const std::vector<std::vector<Vec3>>& paths);

    // One segment per consecutive vertex pair: n vertices give n - 1 segments.
    static std::vector<Segment2d> Path2Seq(const std::vector<Vec3>& path);
    // Crossings of one path with itself; a point within 0.001 of an end of
    // either segment drops the pair, which hides shared corners.
    static std::vector<Vec3> selfIntersection(const std::vector<Segment2d>& segments);

    // All crossing points. Prunes pairs by bounding boxes on a grid; the result
    // is bit-for-bit the one IntersectionReference gives.
    std::vector<Vec3> Intersection() const;
    // Tests every pair in order; the yardstick for Intersection.
    std::vector<Vec3> IntersectionReference() const;
    // Every pair in order too, but a pair whose bounding boxes are apart is
    // passed by before the exact test: the stronger yardstick for speed.
    std::vector<Vec3> IntersectionBoxReference() const;

    static std::vector<Vec3> FindCrossings(const std::vector<std::vector<Vec3>>& paths);
    static std::vector<Vec3> FindCrossingsReference(const std::vector<std::vector<Vec3>>& paths);

    // One entry per input path, in input order.
    std::vector<std::vector<Segment2d>> pathSegments;
};

}  // namespace td
