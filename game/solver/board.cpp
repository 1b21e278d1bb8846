/*
 * Turns levels and object templates into flat geometry for the solver and measures distances in
 * it. LoadShapes instantiates each obstacle template at the origin and keeps its outlines, then
 * reads sizes from the other templates and the game scene. MakeBoard copies those outlines to
 * where a level places its obstacles. The distance functions then work on the placed shapes, so
 * the outlines must be loaded before a board can be made.
 */
#include "solver/board.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>

#include "base/math.h"
#include "files/read_file.h"
#include "files/resources.h"
#include "paths/path_manager.h"
#include "physics/physics.h"
#include "scene/scene.h"

namespace td::solver {

namespace {

std::string Where(Vec2d p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f)", p.x, p.y);
    return buf;
}

// Convex hull, counter-clockwise.
std::vector<Vec2d> Hull(std::vector<Vec2d> pts) {
    // The monotone chain needs its points ordered by x, then by y.
    std::sort(pts.begin(), pts.end(), [](Vec2d a, Vec2d b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (pts.size() < 3) return pts;
    // The chain may write more points than it keeps, so the buffer has twice the input size and is
    // cut to the returned count.
    std::vector<Vec2d> h(2 * pts.size());
    h.resize(MonotoneChain<double>(pts.data(), pts.size(), h.data()));
    return h;
}

// Works only for a convex, counter-clockwise polygon: the point must not lie to the right of any
// edge. A point on an edge counts as inside. An empty polygon would contain everything, so callers
// deal with circles first.
bool Inside(const std::vector<Vec2d>& poly, Vec2d p) {
    for (size_t i = 0; i < poly.size(); ++i)
        if (DotPerp(poly[(i + 1) % poly.size()] - poly[i], p - poly[i]) < 0) return false;
    return true;
}

// True only for a proper crossing. Segments that merely touch or lie on one line give false here,
// and SegmentDistance finds their 0 through the end point distances instead.
bool SegmentsCross(Vec2d a, Vec2d b, Vec2d c, Vec2d d) {
    const double d1 = DotPerp(d - c, a - c), d2 = DotPerp(d - c, b - c);
    const double d3 = DotPerp(b - a, c - a), d4 = DotPerp(b - a, d - a);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0;
}

// Outlines of every obstacle-tagged collider below `obj`, in world units.
void CollectShapes(const SceneObject& obj, std::vector<Shape>& out) {
    if (obj.CompareTag("Obstacle")) {
        const Mat4 world = obj.LocalToWorld();
        for (const BoxCollider* box : obj.GetComponents<BoxCollider>()) {
            std::vector<Vec2d> pts;
            // The three bits of i pick the sign on each axis: i = 5 (binary 101) is the corner at
            // +x, -y, +z. All eight are projected, since a rotated box can show any of them on its
            // outline.
            for (int i = 0; i < 8; ++i) {
                const Vec3 corner =
                    box->center + Vec3((i & 1 ? 0.5f : -0.5f) * box->size.x, (i & 2 ? 0.5f : -0.5f) * box->size.y,
                                       (i & 4 ? 0.5f : -0.5f) * box->size.z);
                pts.push_back(Flat(Vec3(world * Vec4(corner, 1.0f))));
            }
            Shape s;
            s.polygon = Hull(pts);
            // A box seen edge-on flattens to a line with fewer than three hull points and is left
            // out.
            if (s.polygon.size() >= 3) out.push_back(s);
        }
        for (const SphereCollider* sphere : obj.GetComponents<SphereCollider>()) {
            const Vec3 scale = obj.LossyScale();
            Shape s;
            s.circle = true;
            s.centre = Flat(Vec3(world * Vec4(sphere->center, 1.0f)));
            // A circle has one radius, so the larger of the x and y scales is used: radius 0.5 at
            // scale (2, 1) gives 1.0.
            s.radius = sphere->radius * std::max(std::fabs(scale.x), std::fabs(scale.y));
            out.push_back(s);
        }
    }
    // The tag decides only about an object's own colliders, so children of an untagged parent are
    // still searched. Inactive children are skipped with everything below them.
    for (int i = 0; i < obj.ChildCount(); ++i)
        if (obj.GetChild(i)->ActiveSelf()) CollectShapes(*obj.GetChild(i), out);
}

template <class C>
const C* FirstIn(const SceneObject& obj) {
    auto all = obj.GetComponentsInChildren<C>();
    return all.empty() ? nullptr : all.front();
}

}  // namespace

double PointSegmentDistance(Vec2d p, Vec2d a, Vec2d b) {
    const Vec2d d = b - a;
    const double l2 = Dot(d, d);
    // t is the nearest place along the segment, held to 0..1 so that it stays between the ends. A
    // segment of no length would divide by zero and uses its start.
    const double t = l2 == 0 ? 0.0 : std::clamp(Dot(p - a, d) / l2, 0.0, 1.0);
    return Distance(p, a + t * d);
}

double SegmentDistance(Vec2d a, Vec2d b, Vec2d c, Vec2d d) {
    if (SegmentsCross(a, b, c, d)) return 0.0;
    return std::min({PointSegmentDistance(a, c, d), PointSegmentDistance(b, c, d), PointSegmentDistance(c, a, b),
                     PointSegmentDistance(d, a, b)});
}

double ShapePointDistance(const Shape& s, Vec2d p) {
    if (s.circle) return std::max(0.0, Distance(p, s.centre) - s.radius);
    if (Inside(s.polygon, p)) return 0.0;
    double best = 1e18;
    for (size_t i = 0; i < s.polygon.size(); ++i)
        best = std::min(best, PointSegmentDistance(p, s.polygon[i], s.polygon[(i + 1) % s.polygon.size()]));
    return best;
}

double ShapeSegmentDistance(const Shape& s, Vec2d a, Vec2d b) {
    if (s.circle) return std::max(0.0, PointSegmentDistance(s.centre, a, b) - s.radius);
    // A segment wholly inside crosses no edge, so its ends are tested first; otherwise it would
    // get its distance to the outline instead of 0.
    if (Inside(s.polygon, a) || Inside(s.polygon, b)) return 0.0;
    double best = 1e18;
    for (size_t i = 0; i < s.polygon.size(); ++i)
        best = std::min(best, SegmentDistance(a, b, s.polygon[i], s.polygon[(i + 1) % s.polygon.size()]));
    return best;
}

bool MakeBoard(const Level& level, const ObstacleShapes& shapes, const Sizes& sizes, Board& out, std::string* error) {
    // Filled locally and moved to `out` at the end, so a failure leaves the caller's board
    // untouched.
    Board board;
    board.sizes = sizes;
    for (const Station& s : level.stations) board.paths.push_back({s.type, Flat(s.start), Flat(s.end)});
    for (const Vec3& p : level.betweenStations) board.stops.push_back(Flat(p));
    for (const Obstacle& ob : level.obstacles) {
        auto it = shapes.find(ob.type);
        if (it == shapes.end()) {
            if (error) *error = "no outline for obstacle type \"" + ob.type + "\"";
            return false;
        }
        const Vec2d at = Flat(ob.position);
        const int index = static_cast<int>(board.obstacles.size());
        board.obstacles.push_back(ob.type + " at " + Where(at));
        // Copied by value: the template's outline must stay about the origin for the next obstacle
        // of the same type. One obstacle may add several shapes, all with the same index.
        for (Shape s : it->second) {
            s.centre = s.centre + at;
            for (Vec2d& v : s.polygon) v = v + at;
            board.shapes.push_back(std::move(s));
            board.shapeObstacle.push_back(index);
        }
    }
    out = std::move(board);
    return true;
}

std::vector<Shape> OutlinesOf(const SceneObject& obj) {
    std::vector<Shape> out;
    CollectShapes(obj, out);
    return out;
}

// Only obstacle templates can make this fail. When another template or the scene cannot be read,
// `sizes` keeps the values it came with. Outlines stored before a failure stay in `shapes`.
bool LoadShapes(const std::vector<std::string>& types, ObstacleShapes& shapes, Sizes& sizes, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    auto load = [&](const std::string& path) -> SceneObject* { return Resources::Instantiate(path, nullptr); };
    for (const std::string& type : types) {
        if (shapes.count(type)) continue;
        if (!IsSafeObstacleType(type) || type.empty()) return fail("obstacle \"" + type + "\" is not a template name");
        SceneObject* obj = load("Prefab/Obstacles/" + type);
        if (!obj) return fail("cannot read obstacle template Prefab/Obstacles/" + type);
        // At the origin, world coordinates are offsets from the obstacle's own position, which is
        // what MakeBoard adds the placement to.
        obj->SetPosition(Vec3(0.0f));
        std::vector<Shape> found;
        CollectShapes(*obj, found);
        DestroyImmediate(obj);
        if (found.empty()) return fail("obstacle template Prefab/Obstacles/" + type + " has no obstacle collider");
        shapes[type] = std::move(found);
    }
    if (SceneObject* path = load("Prefab/Path")) {
        if (const PathManager* pm = FirstIn<PathManager>(*path)) sizes.roadHalfWidth = pm->width * 0.5;
        DestroyImmediate(path);
    }
    if (SceneObject* handle = load("Prefab/DragPoint")) {
        if (const SphereCollider* c = FirstIn<SphereCollider>(*handle)) sizes.handleRadius = c->radius;
        DestroyImmediate(handle);
    }
    if (SceneObject* stop = load("Prefab/BetweenPoint")) {
        if (const SphereCollider* c = FirstIn<SphereCollider>(*stop)) sizes.stopRadius = c->radius;
        DestroyImmediate(stop);
    }
    if (auto scene = Resources::LoadText("Scenes/Game")) {
        nlohmann::json j;
        std::string error;
        // With unreadable JSON the walk below sees a single null and ends, and the corner area
        // stays as it was.
        if (!ParseJson(*scene, j, error)) j = nullptr;
        std::vector<const nlohmann::json*> todo{&j};
        while (!todo.empty()) {  // the level root's corner area, wherever it sits
            const nlohmann::json* o = todo.back();
            todo.pop_back();
            if (o->is_array() || o->is_object())
                for (const auto& v : *o) todo.push_back(&v);
            if (!o->is_object() || o->value("type", "") != "LevelEntity") continue;
            auto corner = [&](const char* key, Vec2d& out) {
                auto it = o->find(key);
                if (it != o->end() && it->is_array() && it->size() == 2 && (*it)[0].is_number() && (*it)[1].is_number())
                    out = {(*it)[0].get<double>(), (*it)[1].get<double>()};
            };
            corner("cornerMin", sizes.cornerMin);
            corner("cornerMax", sizes.cornerMax);
        }
    }
    if (SceneObject* station = load("Prefab/StartPoint01")) {
        // The station counts as a square, so the longer side decides: a 1.4 by 1.2 box gives 0.7.
        if (const BoxCollider* c = FirstIn<BoxCollider>(*station))
            sizes.stationHalf = 0.5 * std::max(c->size.x, c->size.y);
        DestroyImmediate(station);
    }
    return true;
}

std::vector<std::string> ObstacleTypes(const std::vector<Level>& levels) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const Level& lv : levels)
        for (const Obstacle& ob : lv.obstacles)
            if (seen.insert(ob.type).second) out.push_back(ob.type);
    return out;
}

}  // namespace td::solver
