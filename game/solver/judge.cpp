/*
 * Judges a drawn set of roads against a board and says, road by road, whether it may stand. Judge
 * first gathers facts for the whole board (which road covers each stop, where roads meet, which
 * pieces run over obstacles), then turns them into one reason and one sentence per road. The
 * Verdict queries only read those gathered lists, so they mean something only after Judge has
 * filled them. Roads are matched to board paths by index.
 */
#include "solver/judge.h"

#include <algorithm>
#include <cstdio>

#include "paths/path_intersection.h"

namespace td::rules {

namespace {

std::string Where(Vec2d p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f)", p.x, p.y);
    return buf;
}

struct Box {
    double x0, y0, x1, y1;
    // Edges count as meeting, so boxes that only touch still go on to the exact test.
    bool Meets(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

Box BoxOf(Vec2d a, Vec2d b, double grow) {
    return {std::min(a.x, b.x) - grow, std::min(a.y, b.y) - grow, std::max(a.x, b.x) + grow, std::max(a.y, b.y) + grow};
}

Box BoxOf(const solver::Shape& s) {
    if (s.circle) return {s.centre.x - s.radius, s.centre.y - s.radius, s.centre.x + s.radius, s.centre.y + s.radius};
    // Starts inside out so the first vertex sets all four sides; a polygon without vertices stays
    // that way and meets no ordinary box.
    Box b{1e18, 1e18, -1e18, -1e18};
    for (Vec2d v : s.polygon) b = {std::min(b.x0, v.x), std::min(b.y0, v.y), std::max(b.x1, v.x), std::max(b.y1, v.y)};
    return b;
}

}  // namespace

const char* ReasonName(Reason r) {
    switch (r) {
        case Reason::StopUncovered: return "stops";
        case Reason::Crossing: return "crossing";
        case Reason::Obstacle: return "blocked";
        case Reason::None: break;
    }
    return "none";
}

int Verdict::Uncovered() const {
    int n = 0;
    for (size_t i = 0; i < cover.size(); ++i) n += Covered(i) ? 0 : 1;
    return n;
}

// A verdict without roads is not ready, so a default-constructed one never passes as a success.
bool Verdict::Ready() const {
    if (roads.empty()) return false;
    for (const RoadVerdict& r : roads)
        if (!r.ready) return false;
    return true;
}

// Ranks reasons in the order Judge uses for each road: stops, then crossings, then obstacles. Keep
// the two in step.
Reason Verdict::First() const {
    if (roads.empty()) return Reason::StopUncovered;
    if (Uncovered() > 0) return Reason::StopUncovered;
    if (!crossings.empty()) return Reason::Crossing;
    if (!overlaps.empty()) return Reason::Obstacle;
    return Reason::None;
}

bool Verdict::Blocked(int road) const {
    for (const Overlap& o : overlaps)
        if (o.road == road) return true;
    return false;
}

// Judge stores a crossing of two roads once, under the lower index, so both fields have to be
// checked.
bool Verdict::Crosses(int road) const {
    for (const Crossing& c : crossings)
        if (c.road == road || c.other == road) return true;
    return false;
}

bool OnStop(const solver::Sizes& sizes, Vec2d corner, Vec2d stop) { return Distance(corner, stop) < sizes.stopRadius; }

// The comparison is strict: a road whose centre line is exactly half a width from the shape still
// clears it.
bool OnObstacle(const solver::Sizes& sizes, const solver::Shape& s, Vec2d a, Vec2d b) {
    return solver::ShapeSegmentDistance(s, a, b) < sizes.roadHalfWidth;
}

Verdict Judge(const solver::Board& board, const std::vector<std::vector<Vec2d>>& roads, const std::vector<bool>& served,
              const std::vector<std::vector<bool>>& lifted) {
    Verdict v;
    const size_t stops = board.stops.size();
    v.cover.assign(stops, -1);
    v.served.assign(stops, false);
    // A shorter list leaves the remaining stops unserved, and surplus entries are ignored.
    for (size_t i = 0; i < stops && i < served.size(); ++i) v.served[i] = served[i];
    const int count = static_cast<int>(std::min(roads.size(), board.paths.size()));

    // Coverage: the first road (board order) with an inner corner on the stop.
    for (int r = 0; r < count; ++r) {
        const auto& pts = roads[r];
        // End points never cover a stop, so a road of two points covers none. Writing k + 1 < size
        // also avoids unsigned wrap-around on an empty road.
        for (size_t k = 1; k + 1 < pts.size(); ++k) {
            // The flags are indexed by point, first point included; a missing row or entry means
            // not lifted.
            if (static_cast<size_t>(r) < lifted.size() && k < lifted[r].size() && lifted[r][k]) continue;
            for (size_t s = 0; s < stops; ++s)
                if (v.cover[s] < 0 && OnStop(board.sizes, pts[k], board.stops[s])) v.cover[s] = r;
        }
    }

    // Crossings, with the crossing detection's own segment test.
    std::vector<std::vector<Segment2d>> segs(count);
    std::vector<std::vector<Box>> boxes(count);
    for (int r = 0; r < count; ++r) {
        const auto& pts = roads[r];
        for (size_t k = 1; k < pts.size(); ++k) {
            segs[r].emplace_back(pts[k - 1], pts[k]);
            // The tiny margin keeps rounding from discarding segments that just touch.
            boxes[r].push_back(BoxOf(pts[k - 1], pts[k], 1e-9));
        }
        for (const Vec3& p : PathIntersection::selfIntersection(segs[r])) v.crossings.push_back({r, r, {p.x, p.y}});
    }
    // Taking b above a visits each pair once. Self crossings are already in the list, ahead of all
    // of these.
    for (int a = 0; a < count; ++a)
        for (int b = a + 1; b < count; ++b)
            for (size_t i = 0; i < segs[a].size(); ++i)
                for (size_t j = 0; j < segs[b].size(); ++j) {
                    if (!boxes[a][i].Meets(boxes[b][j])) continue;
                    const SegmentIntersection hit = FindIntersection(segs[a][i], segs[b][j]);
                    if (!hit.intersects) continue;
                    // An intersecting pair adds at least one crossing even if the count is zero,
                    // and one for each point otherwise.
                    for (int n = 0; n < std::max(1, hit.count); ++n) v.crossings.push_back({a, b, hit.points[n]});
                }

    // Road pieces over obstacles.
    std::vector<Box> shapeBoxes;
    shapeBoxes.reserve(board.shapes.size());
    for (const solver::Shape& s : board.shapes) shapeBoxes.push_back(BoxOf(s));
    for (int r = 0; r < count; ++r) {
        const auto& pts = roads[r];
        for (size_t k = 1; k < pts.size(); ++k) {
            // Grown by the half width, the box meets that of any shape close enough to overlap, so
            // the cheap test loses nothing.
            const Box box = BoxOf(pts[k - 1], pts[k], board.sizes.roadHalfWidth);
            // Keeps an obstacle built from several neighbouring shapes from being listed
            // repeatedly for one piece. With shapeObstacle {0, 0, 1} and a piece over all three
            // shapes, the second is skipped and two overlaps result, for obstacles 0 and 1.
            int last = -1;
            for (size_t s = 0; s < board.shapes.size(); ++s) {
                const int ob = s < board.shapeObstacle.size() ? board.shapeObstacle[s] : static_cast<int>(s);
                if (ob == last || !box.Meets(shapeBoxes[s])) continue;
                if (OnObstacle(board.sizes, board.shapes[s], pts[k - 1], pts[k])) {
                    v.overlaps.push_back({r, static_cast<int>(k - 1), ob});
                    last = ob;
                }
            }
        }
    }

    // Readiness and the first reason per road.
    int firstUncovered = -1;
    for (size_t s = 0; s < stops && firstUncovered < 0; ++s)
        if (!v.Covered(s)) firstUncovered = static_cast<int>(s);
    // Sized by the board's paths rather than by the roads given, so a path without a road still
    // gets an entry saying it is missing.
    v.roads.resize(board.paths.size());
    for (size_t r = 0; r < board.paths.size(); ++r) {
        RoadVerdict& rv = v.roads[r];
        const std::string road = "road " + std::to_string(board.paths[r].number);
        if (static_cast<int>(r) >= count || roads[r].size() < 2) {
            rv.reason = Reason::StopUncovered;
            rv.why = road + " is missing";
            continue;
        }
        // One uncovered stop holds back every road, since no particular road can be blamed; all of
        // them name the same first stop, numbered from 1.
        if (firstUncovered >= 0) {
            rv.reason = Reason::StopUncovered;
            rv.why = "stop " + std::to_string(firstUncovered + 1) + " at " + Where(board.stops[firstUncovered]) +
                     " has no corner on it";
            continue;
        }
        // The first match wins, so a road that crosses both itself and another reports the self
        // crossing.
        for (const Crossing& c : v.crossings)
            if (c.road == static_cast<int>(r) || c.other == static_cast<int>(r)) {
                rv.reason = Reason::Crossing;
                rv.why = c.road == c.other
                             ? road + " crosses itself at " + Where(c.at)
                             : "roads " + std::to_string(board.paths[c.road].number) + " and " +
                                   std::to_string(board.paths[c.other].number) + " cross at " + Where(c.at);
                break;
            }
        if (rv.reason != Reason::None) continue;
        for (const Overlap& o : v.overlaps)
            if (o.road == static_cast<int>(r)) {
                rv.reason = Reason::Obstacle;
                rv.why = road + " runs over the " +
                         (o.obstacle < static_cast<int>(board.obstacles.size()) ? board.obstacles[o.obstacle]
                                                                                : std::string("obstacle"));
                break;
            }
        if (rv.reason != Reason::None) continue;
        rv.ready = true;
    }
    return v;
}

}  // namespace td::rules
