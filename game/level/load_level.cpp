/*
 * Turns authored level templates into Level values and JSON text, and checks Level values for
 * faults. ForEachLevel instantiates the numbered templates one at a time: Load reads each with
 * ReadAuthoredLevel and serializes the lot, while PrintRegion passes a visitor through the same
 * reader to log how far the positions spread. The checks work on levels already read and return
 * problems with 1-based level numbers. RefusedLevelProblems joins the content faults with those of
 * CheckLevels, and LevelPack::Get refuses a level on its first entry. ObstaclesPastTheFrame also
 * needs a current Scene, because it instantiates templates to measure them.
 */
#include "level/load_level.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "base/log.h"
#include "draw/render.h"
#include "files/resources.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace td {
namespace {

bool Contains(std::string_view s, std::string_view word) { return s.find(word) != std::string_view::npos; }

// The result is a view into `s`, so it lives no longer than that text. Blank input returns early
// because substr throws when its start is npos.
std::string_view Trim(std::string_view s) {
    const char* ws = " \t\r\n\f\v";
    auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// Direct children only, in their order under `o`. The pointers are borrowed and go stale once the
// root is destroyed.
std::vector<const SceneObject*> ActiveChildren(const SceneObject& o) {
    std::vector<const SceneObject*> out;
    for (SceneObject* c : o.Children())
        if (c->ActiveSelf() && !c->IsDestroyed()) out.push_back(c);
    return out;
}

}  // namespace

// The lowest number wins when a name holds several: "PathHandler02_01" gives 1. A name with none
// gives 0, which lies outside the range CheckLevels accepts.
int PathNumberFromName(std::string_view name) {
    if (Contains(name, "01")) return 1;
    if (Contains(name, "02")) return 2;
    if (Contains(name, "03")) return 3;
    if (Contains(name, "04")) return 4;
    return 0;
}

// Drops a copy suffix: "Tree (2)" becomes "Tree". A name that starts with a parenthesis is kept
// whole, while " (1)" comes out empty, which Load refuses.
std::string ObstacleTypeFromName(std::string_view name) {
    auto paren = name.find('(');
    if (paren == std::string_view::npos || paren == 0) return std::string(Trim(name));
    return std::string(Trim(name.substr(0, paren)));
}

// Rounds to one decimal for messages only, so a point reported as 5.3 may really be 5.34; the
// checks compare the unrounded values.
std::string FormatPoint(const Vec3& p) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f, %.1f)", static_cast<double>(p.x), static_cast<double>(p.y),
                  static_cast<double>(p.z));
    return buf;
}

// List order follows child order, and the "stop 2" or "obstacle 3" of a later message counts along
// it. `visit` may be empty; otherwise it runs as each position is read, while the object is still
// alive.
Level ReadAuthoredLevel(const SceneObject& root, const AuthoredVisitor& visit) {
    Level level;
    auto seen = [&](AuthoredKind k, const SceneObject& o, const Vec3& p) {
        if (visit) visit(k, o, p);
    };
    for (const SceneObject* child : ActiveChildren(root)) {
        const std::string& name = child->name;
        // Three independent tests: a name holding several words counts under each.
        if (Contains(name, "PathHandler")) {
            // A handler without a start or end point is still added, with that field left as
            // Station initializes it. If several children match, the last one wins.
            Station s;
            s.type = PathNumberFromName(name);
            for (const SceneObject* point : ActiveChildren(*child)) {
                if (Contains(point->name, "StartPoint")) {
                    s.start = point->Position();
                    seen(AuthoredKind::Start, *point, s.start);
                } else if (Contains(point->name, "EndPoint")) {
                    s.end = point->Position();
                    seen(AuthoredKind::End, *point, s.end);
                }
            }
            level.stations.push_back(s);
        }
        if (Contains(name, "BetweenPoint")) {
            level.betweenStations.push_back(child->Position());
            seen(AuthoredKind::Stop, *child, level.betweenStations.back());
        }
        if (Contains(name, "Obstacles")) {
            for (const SceneObject* item : ActiveChildren(*child)) {
                Obstacle ob;
                ob.type = ObstacleTypeFromName(item->name);
                ob.position = item->Position();
                level.obstacles.push_back(ob);
                seen(AuthoredKind::Obstacle, *item, ob.position);
            }
        }
    }
    return level;
}

// Runs `perLevel` for levels 1, 2, 3 and so on, stopping at the first that is missing or fails to
// instantiate. The callback may therefore have run for earlier levels when this returns false, so
// callers must not treat what they gathered as complete.
bool LoadLevel::ForEachLevel(const std::function<void(int, const SceneObject&)>& perLevel) {
    auto exists = [&](int n) { return Resources::Resolve(levelPrefix + std::to_string(n), {".json"}).has_value(); };
    // A positive levelCount is taken as it stands, and a missing template within it fails the run.
    // Zero or less means the templates are counted here.
    int count = levelCount;
    if (count <= 0) {
        // Up to the first missing number; a template after a gap means one went missing.
        count = 0;
        while (exists(count + 1)) ++count;
        // The bound moves with `count`, so each number found extends the search. With 1, 2 and 4
        // present and a lookahead of at least 2, count goes from 2 to 4 and the loop below fails
        // at 3.
        for (int k = count + 2; k <= count + kLevelGapLookahead; ++k)
            if (exists(k)) count = k;  // reported below as the missing one
    }
    if (count == 0) {
        Log::Error("level not find");
        return false;
    }
    for (int n = 1; n <= count; ++n) {
        const std::string path = levelPrefix + std::to_string(n);
        // Checked first so a missing level gives the one expected line.
        if (!exists(n)) {
            Log::Error("level not find");
            return false;
        }
        SceneObject* obj = Resources::Instantiate(path, nullptr);
        if (!obj) {
            Log::Error("level not find");
            return false;
        }
        perLevel(n, *obj);
        // The object goes before the next level is instantiated, so a callback must copy whatever
        // it wants to keep.
        DestroyImmediate(obj);
    }
    return true;
}

// Both results are cleared first and filled only after every check has passed, so a failed load
// leaves them empty rather than stale or partial.
bool LoadLevel::Load() {
    json.clear();
    levels.clear();
    std::vector<Level> read;
    if (!ForEachLevel([&](int, const SceneObject& root) { read.push_back(ReadAuthoredLevel(root)); })) return false;
    // The type becomes a resource path in the game; the reader refuses unsafe
    // ones, so refuse them here rather than ship a file the game rejects.
    for (size_t i = 0; i < read.size(); ++i)
        for (const Obstacle& ob : read[i].obstacles)
            if (!IsSafeObstacleType(ob.type) || ob.type.empty()) {
                Log::Error(levelPrefix + std::to_string(i + 1) + ": obstacle \"" + ob.type +
                           "\" is not a template name");
                return false;
            }
    levels = std::move(read);
    json = WriteLevels(levels);
    Log::Info("json:" + std::to_string(json.size()));
    return true;
}

// The running extremes span all levels, not one each. They start at 100 and 0, so a minimum moves
// only for a point below 100 and a maximum only for one above 0.
bool LoadLevel::PrintRegion() {
    Vec3 min(100, 100, 100);
    Vec3 max(0, 0, 0);
    bool ok = ForEachLevel([&](int n, const SceneObject& root) {
        ReadAuthoredLevel(root, [&](AuthoredKind, const SceneObject& obj, const Vec3& p) {
            ComputeRegion(n, p, min, max, min, max);
            Print(obj, n, min, max);
        });
    });
    if (!ok) return false;
    Log::Info("min:" + FormatPoint(min) + " max:" + FormatPoint(max));
    return true;
}

// Widens the box to take in `point` and logs each x or y bound that moves; z is widened silently.
void LoadLevel::ComputeRegion(int index, const Vec3& point, const Vec3& min, const Vec3& max, Vec3& minOut,
                              Vec3& maxOut) {
    // Copies first: the outputs may alias the inputs.
    Vec3 lo = min;
    Vec3 hi = max;
    const std::string tail = std::to_string(index) + " position:" + FormatPoint(point);
    if (point.x < lo.x) {
        Log::Info("Print-min.x-level:" + tail);
        lo.x = point.x;
    }
    if (point.y < lo.y) {
        Log::Info("Print-min.y-level:" + tail);
        lo.y = point.y;
    }
    if (point.x > hi.x) {
        Log::Info("Print-max.x-level:" + tail);
        hi.x = point.x;
    }
    lo.z = std::min(point.z, lo.z);
    if (point.y > hi.y) {
        Log::Info("Print-max.y-level:" + tail);
        hi.y = point.y;
    }
    hi.z = std::max(point.z, hi.z);
    minOut = lo;
    maxOut = hi;
}

// Called after ComputeRegion has taken in this same position, so exact equality means the object
// sits on the extreme so far. With x values of -5.5, -6 and -5.4 in turn, the first two are logged
// and the third is not.
void LoadLevel::Print(const SceneObject& child, int level, const Vec3& min, const Vec3& max) {
    const Vec3 p = child.Position();
    const std::string line = "Print-level:" + std::to_string(level) + " " + child.name + " " + FormatPoint(p);
    // -5.3 compared in double: a float -5.3 lies just below it and counts.
    if (static_cast<double>(min.x) < -5.3 && p.x == min.x) Log::Info(line);
    if (max.x > 8.0f && p.x == max.x) Log::Info(line);
}

void LoadLevel::Serialize(FieldReader& r) {
    r.Field("levelPrefix", levelPrefix);
    r.Field("levelCount", levelCount);
}

std::vector<LevelProblem> CheckLevels(const std::vector<Level>& levels, const TemplateExists& exists) {
    std::vector<LevelProblem> problems;
    for (size_t i = 0; i < levels.size(); ++i) {
        const Level& lv = levels[i];
        const int n = static_cast<int>(i) + 1;
        auto problem = [&](std::string reason) { problems.push_back({n, std::move(reason)}); };
        auto onBoard = [&](const Vec3& p, const std::string& what) {
            // Written as a negated "inside" test so that a NaN coordinate counts as off the board.
            // A point exactly on the limit passes.
            if (!(std::fabs(p.x) <= kBoardHalfWidth && std::fabs(p.y) <= kBoardHalfHeight)) {
                char lim[64];
                std::snprintf(lim, sizeof lim, " is off the board (|x| <= %.1f, |y| <= %.1f)",
                              static_cast<double>(kBoardHalfWidth), static_cast<double>(kBoardHalfHeight));
                problem(what + " " + FormatPoint(p) + lim);
            }
        };
        for (const Station& s : lv.stations) {
            const std::string path = "path " + std::to_string(s.type);
            // When MissingPathTemplate already objects to the number, the range message is held
            // back. With an empty `exists` the range test stands alone.
            const bool refused = exists && !MissingPathTemplate(s.type, exists).empty();
            if ((s.type < 1 || s.type > kMaxPathNumber) && !refused)
                problem(path + ": path numbers run from 1 to " + std::to_string(kMaxPathNumber));
            onBoard(s.start, path + " start");
            onBoard(s.end, path + " end");
        }
        for (size_t k = 0; k < lv.betweenStations.size(); ++k)
            onBoard(lv.betweenStations[k], "stop " + std::to_string(k + 1));
        for (size_t k = 0; k < lv.obstacles.size(); ++k) {
            const Obstacle& ob = lv.obstacles[k];
            onBoard(ob.position, "obstacle " + std::to_string(k + 1) + (ob.type.empty() ? "" : " (" + ob.type + ")"));
        }
    }
    return problems;
}

// Content faults come first, and the order matters: LevelPack::Get shows only the front entry.
std::vector<LevelProblem> RefusedLevelProblems(const std::vector<Level>& levels, const TemplateExists& exists) {
    std::vector<LevelProblem> problems;
    for (const UnplayableContent& u : FindUnplayableContent(levels, exists))
        problems.push_back({u.level, u.field + ": " + u.what});
    for (LevelProblem& p : CheckLevels(levels, exists)) problems.push_back(std::move(p));
    return problems;
}

std::vector<LevelProblem> ObstaclesPastTheFrame(const std::vector<Level>& levels) {
    std::vector<LevelProblem> problems;
    Scene* scene = Scene::Current();
    // Without a scene nothing can be measured, so an empty list here does not mean that every
    // obstacle fits.
    if (!scene) return problems;
    // Each type's drawn extent about its position, read once.
    std::map<std::string, std::optional<Vec2>> extent;
    auto extentOf = [&](const std::string& type) -> std::optional<Vec2> {
        // The entry is created empty before instantiating, so a type whose template fails to load
        // is remembered as such and not tried again.
        auto [it, fresh] = extent.try_emplace(type);
        if (!fresh) return it->second;
        SceneObject* o = Resources::Instantiate("Prefab/Obstacles/" + type, nullptr);
        if (!o) return std::nullopt;
        Vec2 far(0);
        for (MeshRenderer* m : o->GetComponentsInChildren<MeshRenderer>(true)) {
            const Mat4 to = m->Obj().LocalToWorld();
            for (const Vec3& p : m->LocalOutline(0)) {
                const Vec3 w = Vec3(to * glm::vec4(p, 1.f));
                // Keeps the largest distance from the origin on each axis, whichever the side: an
                // outline from -0.3 to 0.5 counts as 0.5 both ways.
                far = glm::max(far, glm::abs(Vec2(w)));
            }
        }
        scene->DestroyImmediate(o);
        it->second = far;
        return far;
    };
    for (size_t i = 0; i < levels.size(); ++i) {
        for (size_t k = 0; k < levels[i].obstacles.size(); ++k) {
            const Obstacle& ob = levels[i].obstacles[k];
            const std::optional<Vec2> e = extentOf(ob.type);
            if (!e) continue;  // a missing template is reported by the content check
            // The worse of the two axes, negative when the obstacle fits. For a half-width of 5,
            // an obstacle at x = -4.8 with extent 0.5 gives 4.8 + 0.5 - 5 = 0.3 past the frame.
            const float over = std::max(std::fabs(ob.position.x) + e->x - kFrameHalfWidth,
                                        std::fabs(ob.position.y) + e->y - kFrameHalfHeight);
            // The small tolerance keeps float rounding from reporting an obstacle that just
            // touches the frame.
            if (over <= 1e-4f) continue;
            char by[32];
            std::snprintf(by, sizeof by, "%.2f", static_cast<double>(over));
            problems.push_back({static_cast<int>(i) + 1, "obstacle " + std::to_string(k + 1) + " (" + ob.type + ") " +
                                                             FormatPoint(ob.position) + " is drawn " + by +
                                                             " past the board's frame"});
        }
    }
    return problems;
}

}  // namespace td
