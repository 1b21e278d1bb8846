#include "solver/solver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "solver/judge.h"

namespace td::solver {

namespace {

std::string Where(Vec2d p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f)", p.x, p.y);
    return buf;
}

// How much room the search leaves. Roomy keeps roads apart by more than
// their width; tight only keeps them from touching.
struct Limits {
    double obstacleGap;  // road edge or handle edge to an obstacle
    double pathGap;      // between the centre lines of roads that must not meet
    double stationGap;   // road edge to a station's centre, beyond its half size
    double handleGap;    // between two handles' edges
};

// Clean keeps a road's width between roads, and between a road and another
// pair's station; roomy keeps them from touching with a little to spare.
Limits Clean(const Sizes& s) { return {0.12, 4 * s.roadHalfWidth, 2 * s.roadHalfWidth, 0.12}; }
Limits Roomy(const Sizes& s) { return {0.12, 2 * s.roadHalfWidth + 0.1, 0.0, 0.12}; }
// Roads never overlap: even tight, their centre lines stay a road width apart.
Limits Tight(const Sizes& s) { return {0.05, 2 * s.roadHalfWidth + 0.02, -0.25 * s.stationHalf, 0.05}; }
// Roads may meet: only asked once no answer exists, to name the roads that must cross.
Limits Crossing(const Sizes& s) { return {0.05, -1.0, -0.25 * s.stationHalf, 0.05}; }
constexpr int kClean = 0, kTight = 2, kCrossing = 3, kModes = 4;

constexpr double kMinPiece = 0.7;        // shortest road piece
constexpr double kMaxTurnCos = 0.906;    // cos 25 degrees: sharper folds look like one road
constexpr double kCandidateMerge = 0.3;  // candidates closer than this are one
constexpr double kOpen = 5.0;            // clearance of a board with nothing to avoid

struct Node {
    Vec2d p;
    int stop = -1;     // index into board.stops
    int station = -1;  // 2 * path + (0 start, 1 end)
    bool preferred = false;
};

struct Placed {
    Vec2d a, b;
    int path;
};

class Search {
public:
    Search(const Board& board, const Options& options) : board_(board), options_(options) {
        start_ = std::chrono::steady_clock::now();
        const Sizes& sz = board.sizes;
        // A corner put on a stop past the corner area rests at the area's edge, still on the stop.
        for (size_t i = 0; i < board.stops.size(); ++i)
            nodes_.push_back({InArea(board.stops[i]), static_cast<int>(i), -1});
        firstFree_ = static_cast<int>(nodes_.size());
        AddCandidates();
        for (size_t p = 0; p < board.paths.size(); ++p) {
            nodes_.push_back({board.paths[p].start, -1, static_cast<int>(2 * p)});
            nodes_.push_back({board.paths[p].end, -1, static_cast<int>(2 * p + 1)});
        }
        limits_[kClean] = Clean(sz);
        limits_[1] = Roomy(sz);
        limits_[kTight] = Tight(sz);
        limits_[kCrossing] = Crossing(sz);
        for (auto& c : cache_) c.assign(nodes_.size() * nodes_.size(), -1);
    }

    Solution Run() {
        Solution out;
        const int stops = static_cast<int>(board_.stops.size());
        std::string why = Unreachable();
        if (!why.empty()) {
            out.searchedAll = true;
            return Finish(out, why);
        }
        int low = stops;
        int bent = 0;
        for (size_t p = 0; p < board_.paths.size(); ++p)
            if (!StraightOk(static_cast<int>(p), kTight)) ++bent;
        low = std::max(low, bent);
        // The clean answer is worth one more corner than a tighter one. Each
        // mode's limits hold the next one's, so where the tight search finds
        // nothing neither does a roomier one.
        const int most = stops + options_.maxExtraCorners;
        bool haveTighter = false;
        Solution tighter;
        for (int k = low; k <= most && !stopped_; ++k) {
            reached_ = k;
            if (haveTighter) {
                if (Try(k, kClean)) return found_;
                return tighter;
            }
            if (!Try(k, kTight)) continue;
            tighter = found_;
            if (Try(k, kClean)) return found_;
            if (!stopped_ && Try(k, kClean + 1)) tighter = found_;
            haveTighter = true;
        }
        if (haveTighter) return tighter;
        if (!stopped_ && options_.nameCrossings) {
            // No answer keeps the roads apart: the roads an answer that may
            // cross has to cross are the ones to name.
            for (int k = low; k <= most && !stopped_; ++k)
                if (Try(k, kCrossing)) {
                    std::vector<std::pair<int, int>> pairs;
                    const rules::Verdict v = rules::Judge(board_, Roads(board_, found_));
                    for (const rules::Crossing& c : v.crossings) {
                        const auto pr = std::make_pair(board_.paths[c.road].number, board_.paths[c.other].number);
                        if (std::find(pairs.begin(), pairs.end(), pr) == pairs.end()) pairs.push_back(pr);
                    }
                    std::string named;
                    for (const auto& [a, b] : pairs)
                        named += (named.empty() ? "" : ", ") +
                                 (a == b ? "road " + std::to_string(a) + " itself"
                                         : "roads " + std::to_string(a) + " and " + std::to_string(b));
                    out.searchedAll = true;
                    if (!named.empty())
                        return Finish(out, "no answer without a crossing: " + named + " must cross (up to " +
                                               std::to_string(most) + " corners)");
                    break;
                }
        }
        if (stopped_) {
            const std::string at = " at " + std::to_string(reached_) + " corners";
            if (options_.cancel && options_.cancel->load()) return Finish(out, "search cancelled");
            if (options_.maxNodes > 0 && nodes_count_ >= options_.maxNodes)
                return Finish(out, "search step limit reached" + at);
            return Finish(out, "time limit reached" + at);
        }
        out.searchedAll = true;
        return Finish(out, "no solution with up to " + std::to_string(stops + options_.maxExtraCorners) + " corners");
    }

private:
    // A search with exactly `k` corners under the limits of `mode`.
    bool Try(int k, int mode) {
        mode_ = mode;
        uncovered_ = static_cast<int>(board_.stops.size());
        covered_.assign(board_.stops.size(), false);
        paths_.assign(board_.paths.size(), {});
        placed_.clear();
        corners_.clear();
        if (!Path(0, StartNode(0), k)) return false;
        found_.nodes = nodes_count_;
        found_.ms = Elapsed() * 1000.0;
        return true;
    }

    const Board& board_;
    const Options& options_;
    std::chrono::steady_clock::time_point start_;
    std::vector<Node> nodes_;
    int firstFree_ = 0;
    Limits limits_[kModes];
    std::vector<signed char> cache_[kModes];
    int mode_ = 0;

    // Search state.
    std::vector<bool> covered_;
    int uncovered_ = 0;
    std::vector<std::vector<int>> paths_;  // node indices of corners per path
    std::vector<Placed> placed_;
    std::vector<Vec2d> corners_;
    long nodes_count_ = 0;
    bool stopped_ = false;
    int reached_ = 0;
    Solution found_;

    double Elapsed() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }
    int StartNode(int p) const {
        return static_cast<int>(nodes_.size()) - 2 * static_cast<int>(board_.paths.size()) + 2 * p;
    }
    int EndNode(int p) const { return StartNode(p) + 1; }

    Solution Finish(Solution& s, const std::string& why) {
        s.solved = false;
        s.reason = why;
        s.nodes = nodes_count_;
        s.ms = Elapsed() * 1000.0;
        return s;
    }

    Vec2d InArea(Vec2d p) const {
        const Sizes& sz = board_.sizes;
        return {std::clamp(p.x, sz.cornerMin.x, sz.cornerMax.x), std::clamp(p.y, sz.cornerMin.y, sz.cornerMax.y)};
    }

    // A handle may rest here: off obstacles, clear of stops and stations, on the board.
    bool CornerSpot(Vec2d p) const {
        const Sizes& sz = board_.sizes;
        constexpr double kInside = 0.15;  // clear of the area's rounded edge
        if (p.x < sz.cornerMin.x + kInside || p.x > sz.cornerMax.x - kInside || p.y < sz.cornerMin.y + kInside ||
            p.y > sz.cornerMax.y - kInside)
            return false;
        for (const Shape& s : board_.shapes)
            if (ShapePointDistance(s, p) < sz.handleRadius + 0.12) return false;
        for (Vec2d s : board_.stops)
            if (Distance(s, p) < sz.stopRadius + sz.handleRadius + 0.12) return false;
        for (const Board::Pair& pr : board_.paths)
            if (Distance(pr.start, p) < sz.stationHalf + sz.handleRadius + 0.1 ||
                Distance(pr.end, p) < sz.stationHalf + sz.handleRadius + 0.1)
                return false;
        return true;
    }

    void AddCandidate(Vec2d p, bool preferred = false) {
        p = {std::round(p.x * 100) / 100, std::round(p.y * 100) / 100};
        if (!CornerSpot(p)) return;
        for (int i = firstFree_; i < static_cast<int>(nodes_.size()); ++i)
            if (Distance(nodes_[i].p, p) < (preferred ? 0.01 : kCandidateMerge)) return;
        nodes_.push_back({p, -1, -1, preferred});
    }

    void AddCandidates() {
        const Sizes& sz = board_.sizes;
        for (const auto& path : options_.prefer)
            for (Vec2d c : path) AddCandidate(c, true);
        const double pi = std::acos(-1.0);
        auto ring = [&](Vec2d c, double r, int count, double phase) {
            for (int i = 0; i < count; ++i) {
                const double a = phase + 2 * pi * i / count;
                AddCandidate({c.x + r * std::cos(a), c.y + r * std::sin(a)});
            }
        };
        const double near = sz.handleRadius + 0.3;
        for (const Shape& s : board_.shapes) {
            if (s.circle) {
                ring(s.centre, s.radius + near, 8, 0);
                ring(s.centre, s.radius + 2 * near, 8, pi / 8);
                continue;
            }
            const size_t n = s.polygon.size();
            for (size_t i = 0; i < n; ++i) {
                Vec2d prev = s.polygon[(i + n - 1) % n], v = s.polygon[i], next = s.polygon[(i + 1) % n];
                auto outward = [](Vec2d a, Vec2d b) {
                    Vec2d d = b - a;
                    double l = std::sqrt(Dot(d, d));
                    return Vec2d{d.y / l, -d.x / l};
                };
                Vec2d n1 = outward(prev, v), n2 = outward(v, next);
                Vec2d bis = n1 + n2;
                double bl = std::sqrt(Dot(bis, bis));
                bis = (1.0 / bl) * bis;
                for (double d : {near, 2 * near}) {
                    AddCandidate(v + (d * 1.2) * bis);
                    AddCandidate(0.5 * (v + next) + d * n2);
                }
            }
        }
        for (Vec2d s : board_.stops) ring(s, sz.stopRadius + sz.handleRadius + 0.45, 8, pi / 8);
        for (const Board::Pair& pr : board_.paths) {
            ring(pr.start, sz.stationHalf + 0.9, 8, 0);
            ring(pr.end, sz.stationHalf + 0.9, 8, 0);
        }
        for (double y = -7.5; y <= 7.51; y += 1.5)
            for (double x = -4.0; x <= 4.01; x += 2.0) AddCandidate({x, y});
        // Along the edge of the corner area: the way round the outside.
        constexpr double kEdge = 0.3;
        const Vec2d lo{sz.cornerMin.x + kEdge, sz.cornerMin.y + kEdge},
            hi{sz.cornerMax.x - kEdge, sz.cornerMax.y - kEdge};
        // (Not at the area's own corners, which are rounded.)
        for (double x = lo.x + (hi.x - lo.x) / 8; x < hi.x - 1e-9; x += (hi.x - lo.x) / 8) {
            AddCandidate({x, lo.y});
            AddCandidate({x, hi.y});
        }
        for (double y = lo.y + (hi.y - lo.y) / 12; y < hi.y - 1e-9; y += (hi.y - lo.y) / 12) {
            AddCandidate({lo.x, y});
            AddCandidate({hi.x, y});
        }
    }

    // The segment between two nodes, by itself: long enough, clear of
    // obstacles, of stops and stations it does not end at.
    bool StaticOk(int i, int j, int mode) {
        signed char& c = cache_[mode][static_cast<size_t>(i) * nodes_.size() + j];
        if (c >= 0) return c == 1;
        const Limits& L = limits_[mode];
        const Sizes& sz = board_.sizes;
        const Vec2d a = nodes_[i].p, b = nodes_[j].p;
        bool ok = Distance(a, b) >= kMinPiece;
        for (size_t k = 0; ok && k < board_.shapes.size(); ++k)
            ok = ShapeSegmentDistance(board_.shapes[k], a, b) >= sz.roadHalfWidth + L.obstacleGap;
        for (size_t k = 0; ok && k < board_.stops.size(); ++k)
            if (nodes_[i].stop != static_cast<int>(k) && nodes_[j].stop != static_cast<int>(k))
                ok = PointSegmentDistance(board_.stops[k], a, b) >= sz.stopRadius + sz.roadHalfWidth;
        for (size_t k = 0; ok && k < 2 * board_.paths.size(); ++k) {
            if (nodes_[i].station == static_cast<int>(k) || nodes_[j].station == static_cast<int>(k)) continue;
            const Board::Pair& pr = board_.paths[k / 2];
            ok = PointSegmentDistance(k % 2 ? pr.end : pr.start, a, b) >=
                 sz.stationHalf + sz.roadHalfWidth + L.stationGap;
        }
        c = ok ? 1 : 0;
        cache_[mode][static_cast<size_t>(j) * nodes_.size() + i] = c;
        return ok;
    }

    bool StraightOk(int p, int mode) { return StaticOk(StartNode(p), EndNode(p), mode); }

    // What the static graph already rules out, with the tight limits.
    std::string Unreachable() {
        const Sizes& sz = board_.sizes;
        for (size_t s = 0; s < board_.stops.size(); ++s)
            for (size_t k = 0; k < board_.shapes.size(); ++k)
                if (ShapePointDistance(board_.shapes[k], board_.stops[s]) <
                    sz.handleRadius + limits_[kTight].obstacleGap)
                    return "stop " + std::to_string(s + 1) + " at " + Where(board_.stops[s]) + " lies on the " +
                           board_.obstacles[board_.shapeObstacle[k]];
        for (size_t s = 0; s < board_.stops.size(); ++s) {
            const Vec2d p = board_.stops[s];
            if (Distance(p, InArea(p)) > sz.handleRadius + sz.stopRadius - 0.1)
                return "stop " + std::to_string(s + 1) + " at " + Where(p) +
                       " lies outside the area corners may rest in";
        }
        const int n = static_cast<int>(nodes_.size());
        std::vector<bool> reachStop(board_.stops.size(), false);
        for (size_t p = 0; p < board_.paths.size(); ++p) {
            // Nodes a road of path p can reach from its start; other stations are not corners.
            std::vector<int> seen(n, 0), todo{StartNode(static_cast<int>(p))};
            seen[todo[0]] = 1;
            while (!todo.empty()) {
                const int i = todo.back();
                todo.pop_back();
                if (i == EndNode(static_cast<int>(p))) continue;
                for (int j = 0; j < n; ++j) {
                    if (seen[j] || (nodes_[j].station >= 0 && j != EndNode(static_cast<int>(p)))) continue;
                    if (!StaticOk(i, j, kTight)) continue;
                    seen[j] = 1;
                    todo.push_back(j);
                }
            }
            if (!seen[EndNode(static_cast<int>(p))])
                return "path " + std::to_string(board_.paths[p].number) + ": no road leads from its start station at " +
                       Where(board_.paths[p].start) + " to its end station at " + Where(board_.paths[p].end);
            for (size_t s = 0; s < board_.stops.size(); ++s)
                if (seen[s] && PinAllows(s, p)) reachStop[s] = true;
        }
        for (size_t s = 0; s < board_.stops.size(); ++s)
            if (!reachStop[s])
                return "stop " + std::to_string(s + 1) + " at " + Where(board_.stops[s]) +
                       (options_.pinned.empty() ? " is walled in: no road can reach it"
                                                : " is walled in: no road that may hold it can reach it");
        return {};
    }

    bool PinAllows(size_t stop, size_t p) const {
        return stop >= options_.pinned.size() || options_.pinned[stop] < 0 ||
               options_.pinned[stop] == static_cast<int>(p);
    }

    // The piece a -> b of path p against what is placed; `prev` is the start
    // of the path's previous piece (or a itself at the station).
    bool DynamicOk(int p, Vec2d a, Vec2d b, Vec2d prev, bool corner) const {
        const Limits& L = limits_[mode_];
        const Sizes& sz = board_.sizes;
        if (!(prev == a)) {
            const Vec2d u = prev - a, v = b - a;
            const double cs = Dot(u, v) / std::sqrt(Dot(u, u) * Dot(v, v));
            if (cs > kMaxTurnCos) return false;
        }
        for (const Placed& s : placed_) {
            if (s.path == p && s.b == a) continue;  // the previous piece shares the corner
            if (SegmentDistance(a, b, s.a, s.b) < L.pathGap) return false;
        }
        if (corner)
            for (Vec2d c : corners_)
                if (Distance(c, b) < 2 * sz.handleRadius + L.handleGap) return false;
        return true;
    }

    bool Tick() {
        if ((++nodes_count_ & 1023) == 0) {
            if (Elapsed() > options_.timeLimitSeconds || (options_.cancel && options_.cancel->load()) ||
                (options_.maxNodes > 0 && nodes_count_ >= options_.maxNodes))
                stopped_ = true;
        }
        return !stopped_;
    }

    int LowerBound(int p, int at) {
        int bent = StaticOk(at, EndNode(p), mode_) ? 0 : 1;
        for (size_t q = p + 1; q < board_.paths.size(); ++q)
            if (!StraightOk(static_cast<int>(q), mode_)) ++bent;
        return std::max(uncovered_, bent);
    }

    // Extends path p from node `at` with at most `budget` more corners.
    bool Path(int p, int at, int budget) {
        if (!Tick()) return false;
        if (LowerBound(p, at) > budget) return false;
        const Vec2d a = nodes_[at].p;
        const Vec2d prev = paths_[p].size() >= 2 ? nodes_[paths_[p][paths_[p].size() - 2]].p
                                                 : (paths_[p].empty() ? a : board_.paths[p].start);
        // Finish this path here.
        const int end = EndNode(p);
        if (StaticOk(at, end, mode_) && DynamicOk(p, a, nodes_[end].p, prev, false)) {
            placed_.push_back({a, nodes_[end].p, p});
            bool done;
            if (p + 1 == static_cast<int>(board_.paths.size()))
                done = uncovered_ == 0 && Complete();
            else
                done = Path(p + 1, StartNode(p + 1), budget);
            placed_.pop_back();
            if (done) return true;
        }
        if (budget == 0 || stopped_) return false;
        // One more corner: an uncovered stop, or a free spot while the budget allows.
        const bool free = budget > uncovered_;
        std::vector<std::pair<double, int>> next;
        const Vec2d goal = nodes_[end].p;
        for (int i = 0; i < static_cast<int>(nodes_.size()); ++i) {
            const Node& n = nodes_[i];
            if (n.station >= 0) continue;
            if (n.stop >= 0 ? covered_[n.stop] : !free) continue;
            if (n.stop >= 0 && !PinAllows(static_cast<size_t>(n.stop), static_cast<size_t>(p))) continue;
            if (!StaticOk(at, i, mode_)) continue;
            double score = Distance(a, n.p) + Distance(n.p, goal) - (n.stop >= 0 ? 0.5 : 0.0) - (n.preferred ? 100 : 0);
            next.push_back({score, i});
        }
        std::sort(next.begin(), next.end());
        for (const auto& [score, i] : next) {
            const Node& n = nodes_[i];
            if (!DynamicOk(p, a, n.p, prev, true)) continue;
            placed_.push_back({a, n.p, p});
            corners_.push_back(n.p);
            paths_[p].push_back(i);
            if (n.stop >= 0) {
                covered_[n.stop] = true;
                --uncovered_;
            }
            const bool done = Path(p, i, budget - 1);
            if (n.stop >= 0) {
                covered_[n.stop] = false;
                ++uncovered_;
            }
            paths_[p].pop_back();
            corners_.pop_back();
            placed_.pop_back();
            if (done) return true;
            if (stopped_) return false;
        }
        return false;
    }

    bool Complete() {
        Solution s;
        s.solved = true;
        for (size_t p = 0; p < paths_.size(); ++p) {
            std::vector<Vec2d> cs;
            for (int i : paths_[p]) {
                cs.push_back(nodes_[i].p);
                if (nodes_[i].stop < 0) ++s.freeCorners;
            }
            s.cornerCount += static_cast<int>(cs.size());
            s.corners.push_back(std::move(cs));
        }
        s.nodes = nodes_count_;
        // The answer is one the game accepts: the rule book has the last word.
        if (mode_ != kCrossing && !rules::Judge(board_, Roads(board_, s)).Ready()) return false;
        s.clearance = Clearance(s);
        if (options_.accept && !options_.accept(s)) return false;
        s.difficulty = Difficulty(board_, s);
        found_ = s;
        return true;
    }

    double Clearance(const Solution& s) const {
        const Sizes& sz = board_.sizes;
        double best = kOpen;
        std::vector<Placed> segs;
        for (size_t p = 0; p < s.corners.size(); ++p) {
            Vec2d a = board_.paths[p].start;
            for (Vec2d c : s.corners[p]) {
                segs.push_back({a, c, static_cast<int>(p)});
                for (const Shape& sh : board_.shapes)
                    best = std::min(best, ShapePointDistance(sh, c) - sz.handleRadius);
                a = c;
            }
            segs.push_back({a, board_.paths[p].end, static_cast<int>(p)});
        }
        for (size_t i = 0; i < segs.size(); ++i) {
            for (const Shape& sh : board_.shapes)
                best = std::min(best, ShapeSegmentDistance(sh, segs[i].a, segs[i].b) - sz.roadHalfWidth);
            for (size_t j = i + 1; j < segs.size(); ++j)
                if (segs[i].path != segs[j].path)
                    best = std::min(best,
                                    SegmentDistance(segs[i].a, segs[i].b, segs[j].a, segs[j].b) - 2 * sz.roadHalfWidth);
        }
        return best;
    }
};

}  // namespace

std::vector<std::vector<Vec2d>> Roads(const Board& board, const Solution& s) {
    std::vector<std::vector<Vec2d>> roads;
    for (size_t p = 0; p < board.paths.size(); ++p) {
        roads.push_back({board.paths[p].start});
        if (p < s.corners.size()) roads.back().insert(roads.back().end(), s.corners[p].begin(), s.corners[p].end());
        roads.back().push_back(board.paths[p].end);
    }
    return roads;
}

double Detour(const Board& board, const Solution& s) {
    double road = 0, straight = 0;
    for (size_t p = 0; p < board.paths.size() && p < s.corners.size(); ++p) {
        Vec2d a = board.paths[p].start;
        for (Vec2d c : s.corners[p]) {
            road += Distance(a, c);
            a = c;
        }
        road += Distance(a, board.paths[p].end);
        straight += Distance(board.paths[p].start, board.paths[p].end);
    }
    return straight > 0 ? road / straight : 1.0;
}

double Difficulty(const Board& board, const Solution& s) {
    const double paths = static_cast<double>(board.paths.size());
    const double stops = static_cast<double>(board.stops.size());
    double d = 1.0 * s.cornerCount + 0.75 * (paths - 1) + 0.5 * s.freeCorners + 0.3 * stops;
    d += 3.0 * std::clamp(Detour(board, s) - 1.0, 0.0, 1.0);  // roads that go far out of their way
    d += 3.0 * std::clamp(0.5 - s.clearance, 0.0, 0.75);      // threading a narrow gap
    return std::round(d * 10) / 10;
}

int PathAtStop(const Board& board, const Solution& s, size_t stop) {
    if (stop >= board.stops.size()) return -1;
    const Vec2d at = board.stops[stop];
    int best = -1;
    double nearest = board.sizes.stopRadius + board.sizes.handleRadius;
    for (size_t p = 0; p < s.corners.size(); ++p)
        for (Vec2d c : s.corners[p])
            if (Distance(c, at) < nearest) {
                nearest = Distance(c, at);
                best = static_cast<int>(p);
            }
    return best;
}

Solution Solve(const Board& board, const Options& options) {
    if (board.paths.empty()) {
        Solution s;
        s.reason = "no station pair";
        return s;
    }
    Search search(board, options);
    return search.Run();
}

}  // namespace td::solver
