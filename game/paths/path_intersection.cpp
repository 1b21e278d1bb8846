#include "paths/path_intersection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace td {

namespace {

constexpr double kEndPointRadius = 0.001;

Vec3 ToBoard(Vec2d p) { return Vec3(static_cast<float>(p.x), static_cast<float>(p.y), 0.0f); }

bool NearAnEnd(Vec2d p, const Segment2d& a, const Segment2d& b) {
    return Distance(p, a.Start()) < kEndPointRadius || Distance(p, a.End()) < kEndPointRadius ||
           Distance(p, b.Start()) < kEndPointRadius || Distance(p, b.End()) < kEndPointRadius;
}

// Points a pair of segments of one path yields, and of two paths, as the
// reference's AppendSelf and AppendCross below find them; return the count.
int SelfPoints(const Segment2d& first, const Segment2d& second, Vec2d out[2]) {
    const SegmentIntersection hit = FindIntersection(first, second);
    if (!hit.intersects) return 0;
    if (NearAnEnd(hit.points[0], first, second)) return 0;
    int n = 0;
    if (hit.count >= 1) out[n++] = hit.points[0];
    if (hit.count == 2 && !NearAnEnd(hit.points[1], first, second)) out[n++] = hit.points[1];
    return n;
}

int CrossPoints(const Segment2d& first, const Segment2d& second, Vec2d out[2]) {
    const SegmentIntersection hit = FindIntersection(first, second);
    if (!hit.intersects) return 0;
    out[0] = hit.points[0];
    out[1] = hit.points[1];
    return hit.count;
}

// The reference's forms of the two.
void AppendSelf(const Segment2d& first, const Segment2d& second, std::vector<Vec3>& out) {
    const SegmentIntersection hit = FindIntersection(first, second);
    if (!hit.intersects) return;
    if (NearAnEnd(hit.points[0], first, second)) return;
    if (hit.count >= 1) out.push_back(ToBoard(hit.points[0]));
    if (hit.count == 2 && !NearAnEnd(hit.points[1], first, second)) out.push_back(ToBoard(hit.points[1]));
}

void AppendCross(const Segment2d& first, const Segment2d& second, std::vector<Vec3>& out) {
    const SegmentIntersection hit = FindIntersection(first, second);
    if (!hit.intersects) return;
    if (hit.count >= 1) out.push_back(ToBoard(hit.points[0]));
    if (hit.count == 2) out.push_back(ToBoard(hit.points[1]));
}

// Bounding box of one segment and the cells it covers, and the box in single
// precision (x0, y0, x1, y1), widened so that it holds the double one.
struct Item {
    double x0, y0, x1, y1;
    std::uint32_t cx0, cy0, cx1, cy1;
    float f[4];
};

// What the exact test reads of a segment, side by side for the pair loop:
// the Segment2d's fields and its path.
struct Geo {
    double cx, cy, dx, dy, extent;
    std::uint32_t path;
    bool plain;  // not a point, so the general line-crossing case applies

    Vec2d Center() const { return {cx, cy}; }
    Vec2d Direction() const { return {dx, dy}; }
    // As Segment2d computes them, so end-point distances come out the same.
    Vec2d Start() const { return Center() - extent * Direction(); }
    Vec2d End() const { return Center() + extent * Direction(); }
};

bool NearAnEnd(Vec2d p, const Geo& a, const Geo& b) {
    // Bitwise or: all four distances are cheap next to a mispredicted branch.
    const int near = int(Distance(p, a.Start()) < kEndPointRadius) | int(Distance(p, a.End()) < kEndPointRadius) |
                     int(Distance(p, b.Start()) < kEndPointRadius) | int(Distance(p, b.End()) < kEndPointRadius);
    return near != 0;
}

// A point found for the current first segment a: the second segment b and
// its path, which orders the points of pairs of paths.
struct Found {
    std::uint32_t b, pathB;
    float x, y;
};

// One box in one cell, in single precision, laid out so that overlap is four
// "<=" in the same direction: a's (x0, y0, -x1, -y1) <= b's (x1, y1, -x0, -y0).
struct CellBox {
    float hi[4];
    std::uint32_t tag;  // item index << 2 | starts in this cell's column (1) | row (2)
};

// Whether the box a's corners `lo` describe overlaps e.
inline bool Overlap(const float lo[4], const CellBox& e) {
#if defined(__SSE2__)
    return _mm_movemask_ps(_mm_cmple_ps(_mm_loadu_ps(lo), _mm_loadu_ps(e.hi))) == 15;
#else
    return (lo[0] <= e.hi[0]) & (lo[1] <= e.hi[1]) & (lo[2] <= e.hi[2]) & (lo[3] <= e.hi[3]);
#endif
}

// The buffers one search needs, kept between searches on the same thread.
struct Scratch {
    std::vector<Item> items;
    std::vector<Geo> geo;
    std::vector<const Segment2d*> segs;
    std::vector<std::uint32_t> start, fill;  // per cell: first entry, cursor
    std::vector<CellBox> cells;
    std::vector<std::uint32_t> candidates;
    std::vector<Found> found;
    std::vector<std::uint32_t> pathEnd;  // end of each first path's run in `found`
    std::vector<std::uint32_t> count;
};

// Sorts one first segment's finds by second segment, keeping the order of
// the two points of a collinear overlap; runs are short and mostly sorted.
void SortBySecond(Found* begin, Found* end) {
    for (Found* i = begin + 1; i < end; ++i) {
        if (!(i->b < (i - 1)->b)) continue;
        const Found f = *i;
        Found* j = i;
        do {
            *j = *(j - 1);
            --j;
        } while (j > begin && f.b < (j - 1)->b);
        *j = f;
    }
}

// Uniform grid over the segments' bounding boxes. Each overlapping pair is
// found in exactly one cell: the one holding the low corner of the overlap.
class Grid {
public:
    // [ox, mx] x [oy, my] holds every box.
    Grid(Scratch& s, double ox, double oy, double mx, double my) : s_(s), items_(s.items) {
        double sizeSum = 0;
        for (const Item& b : items_) sizeSum += std::max(b.x1 - b.x0, b.y1 - b.y0);
        const double n = static_cast<double>(items_.size());
        const double w = mx - ox, h = my - oy;
        // Cells about one segment across, and never many more cells than segments.
        double cell = std::max({sizeSum / n, std::sqrt(w * h / n), std::max(w, h) / (2 * n)});
        const std::size_t budget = 8 * items_.size();
        for (;;) {
            if (Layout(cell, ox, oy, w, h) <= budget || (nx_ == 1 && ny_ == 1)) break;
            cell *= 2;
        }
        Fill();
    }

    std::size_t Entries() const { return s_.cells.size(); }

    // Writes to `out` every item b > a whose box overlaps a's, except `skip`,
    // and returns how many; items must be asked in ascending order, each once.
    // Within each cell the found indices ascend; across cells they need not.
    std::size_t Overlapping(std::uint32_t a, std::uint32_t skip, std::uint32_t* out) {
        const Item& ia = items_[a];
        const float lo[4] = {ia.f[0], ia.f[1], -ia.f[2], -ia.f[3]};
        const CellBox* boxes = s_.cells.data();
        std::size_t found = 0;
        for (std::uint32_t cy = ia.cy0; cy <= ia.cy1; ++cy)
            for (std::uint32_t cx = ia.cx0; cx <= ia.cx1; ++cx) {
                const std::size_t cell = cx + std::size_t{nx_} * cy;
                // Cells list items in ascending order, so a is next in line here
                // and everything after it is larger.
                const std::uint32_t end = s_.start[cell + 1];
                const std::uint32_t from = s_.fill[cell]++ + 1;
                // The pair belongs to this cell when the overlap's low corner
                // lies in it: in x, a starts in this column or b does (same in y).
                const std::uint32_t need = (cx != ia.cx0 ? 1u : 0u) | (cy != ia.cy0 ? 2u : 0u);
                // Branch-free: which pairs overlap is hard to predict.
                for (std::uint32_t q = from; q < end; ++q) {
                    const CellBox& e = boxes[q];
                    const std::uint32_t tag = e.tag, b = tag >> 2;
                    const bool keep = Overlap(lo, e) & ((tag & need) == need) & (b != skip);
                    out[found] = b;
                    found += keep;
                }
            }
        return found;
    }

private:
    // Assigns cell ranges; returns the number of cell entries they need.
    std::size_t Layout(double cell, double ox, double oy, double w, double h) {
        const double inv = 1.0 / cell;
        nx_ = static_cast<std::uint32_t>(std::clamp(std::ceil(w * inv), 1.0, 65535.0));
        ny_ = static_cast<std::uint32_t>(std::clamp(std::ceil(h * inv), 1.0, 65535.0));
        std::size_t total = 0;
        for (Item& b : items_) {
            b.cx0 = Cell((b.x0 - ox) * inv, nx_);
            b.cy0 = Cell((b.y0 - oy) * inv, ny_);
            b.cx1 = Cell((b.x1 - ox) * inv, nx_);
            b.cy1 = Cell((b.y1 - oy) * inv, ny_);
            total += std::size_t{b.cx1 - b.cx0 + 1} * (b.cy1 - b.cy0 + 1);
        }
        return total;
    }
    static std::uint32_t Cell(double v, std::uint32_t n) {
        if (!(v > 0)) return 0;
        return v >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::uint32_t>(v);
    }
    void Fill() {
        std::vector<std::uint32_t>& start = s_.start;
        start.assign(std::size_t{nx_} * ny_ + 1, 0);
        for (const Item& b : items_)
            for (std::uint32_t y = b.cy0; y <= b.cy1; ++y)
                for (std::uint32_t x = b.cx0; x <= b.cx1; ++x) ++start[x + std::size_t{nx_} * y + 1];
        for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
        s_.cells.resize(start.back());
        s_.fill.assign(start.begin(), start.end() - 1);
        // Items go in ascending, so every cell lists them in ascending order.
        for (std::uint32_t k = 0; k < items_.size(); ++k) {
            const Item& b = items_[k];
            const float hi[4] = {b.f[2], b.f[3], -b.f[0], -b.f[1]};
            for (std::uint32_t y = b.cy0; y <= b.cy1; ++y)
                for (std::uint32_t x = b.cx0; x <= b.cx1; ++x) {
                    CellBox& e = s_.cells[s_.fill[x + std::size_t{nx_} * y]++];
                    std::copy(hi, hi + 4, e.hi);
                    e.tag = k << 2 | (x == b.cx0 ? 1u : 0u) | (y == b.cy0 ? 2u : 0u);
                }
        }
        // Rewind the cursors for Overlapping.
        s_.fill.assign(start.begin(), start.end() - 1);
    }

    Scratch& s_;
    std::vector<Item>& items_;
    std::uint32_t nx_ = 1, ny_ = 1;
};

}  // namespace

PathIntersection::PathIntersection(const std::vector<std::vector<Vec3>>& paths) {
    pathSegments.reserve(paths.size());
    for (const auto& path : paths) pathSegments.push_back(Path2Seq(path));
}

std::vector<Segment2d> PathIntersection::Path2Seq(const std::vector<Vec3>& path) {
    std::vector<Segment2d> segments;
    if (path.size() < 2) return segments;
    segments.reserve(path.size() - 1);
    for (std::size_t i = 1; i < path.size(); ++i)
        segments.emplace_back(Vec2d{path[i - 1].x, path[i - 1].y}, Vec2d{path[i].x, path[i].y});
    return segments;
}

std::vector<Vec3> PathIntersection::selfIntersection(const std::vector<Segment2d>& segments) {
    std::vector<Vec3> out;
    for (std::size_t i = 0; i < segments.size(); ++i)
        for (std::size_t j = i + 1; j < segments.size(); ++j) AppendSelf(segments[i], segments[j], out);
    return out;
}

std::vector<Vec3> PathIntersection::IntersectionReference() const {
    std::vector<Vec3> out;
    for (const auto& segments : pathSegments) {
        const std::vector<Vec3> own = selfIntersection(segments);
        out.insert(out.end(), own.begin(), own.end());
    }
    for (std::size_t a = 0; a < pathSegments.size(); ++a)
        for (std::size_t b = a + 1; b < pathSegments.size(); ++b)
            for (const Segment2d& sa : pathSegments[a])
                for (const Segment2d& sb : pathSegments[b]) AppendCross(sa, sb, out);
    return out;
}

std::vector<Vec3> PathIntersection::IntersectionBoxReference() const {
    struct Box {
        double x0, y0, x1, y1;
    };
    std::vector<std::vector<Box>> boxes(pathSegments.size());
    double scale = 0;
    for (std::size_t p = 0; p < pathSegments.size(); ++p)
        for (const Segment2d& seg : pathSegments[p]) {
            const Vec2d a = seg.Start(), e = seg.End();
            boxes[p].push_back({std::min(a.x, e.x), std::min(a.y, e.y), std::max(a.x, e.x), std::max(a.y, e.y)});
            if (seg.IsFinite()) scale = std::max({scale, std::abs(a.x), std::abs(a.y), std::abs(e.x), std::abs(e.y)});
        }
    // The exact test accepts pairs a rounding error apart: the same margin
    // as the fast search's. Comparisons with a NaN are false, so a box with
    // one is never apart and goes to the exact test, as in the reference.
    const double margin = 1e-6 * (1.0 + scale);
    for (auto& path : boxes)
        for (Box& b : path) {
            b.x0 -= margin;
            b.y0 -= margin;
            b.x1 += margin;
            b.y1 += margin;
        }
    auto apart = [](const Box& a, const Box& b) { return a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0; };
    std::vector<Vec3> out;
    for (std::size_t p = 0; p < pathSegments.size(); ++p) {
        const auto& segs = pathSegments[p];
        for (std::size_t i = 0; i < segs.size(); ++i)
            for (std::size_t j = i + 1; j < segs.size(); ++j)
                if (!apart(boxes[p][i], boxes[p][j])) AppendSelf(segs[i], segs[j], out);
    }
    for (std::size_t a = 0; a < pathSegments.size(); ++a)
        for (std::size_t b = a + 1; b < pathSegments.size(); ++b)
            for (std::size_t i = 0; i < pathSegments[a].size(); ++i)
                for (std::size_t j = 0; j < pathSegments[b].size(); ++j)
                    if (!apart(boxes[a][i], boxes[b][j])) AppendCross(pathSegments[a][i], pathSegments[b][j], out);
    return out;
}

std::vector<Vec3> PathIntersection::Intersection() const {
    thread_local Scratch scratch;
    Scratch& s = scratch;
    // Segments with a non-finite end meet nothing, so they stay out of the grid.
    std::vector<Item>& items = s.items;
    std::vector<Geo>& geo = s.geo;
    std::vector<const Segment2d*>& segs = s.segs;
    items.clear();
    geo.clear();
    segs.clear();
    double ox = HUGE_VAL, oy = HUGE_VAL, mx = -HUGE_VAL, my = -HUGE_VAL;
    for (std::size_t p = 0; p < pathSegments.size(); ++p)
        for (const Segment2d& seg : pathSegments[p]) {
            if (!seg.IsFinite()) continue;
            const Vec2d a = seg.Start(), e = seg.End();
            const Item b{
                std::min(a.x, e.x), std::min(a.y, e.y), std::max(a.x, e.x), std::max(a.y, e.y), 0, 0, 0, 0, {}};
            ox = std::min(ox, b.x0);
            oy = std::min(oy, b.y0);
            mx = std::max(mx, b.x1);
            my = std::max(my, b.y1);
            items.push_back(b);
            const Vec2d c = seg.Center(), d = seg.Direction();
            geo.push_back({c.x, c.y, d.x, d.y, seg.Extent(), static_cast<std::uint32_t>(p), !seg.IsPoint()});
            segs.push_back(&seg);
        }
    if (items.size() < 2) return {};
    const double scale = std::max(std::max(-ox, -oy), std::max(mx, my));  // largest |coordinate|

    // The exact test may accept pairs a rounding error apart (up to about
    // 1e-7 of the coordinate scale for nearly parallel segments); widen the
    // boxes well past that so pruning never drops a pair the test would keep.
    const double margin = 1e-6 * (1.0 + scale);
    // Rounding to float moves a bound by at most 2^-24 of the largest
    // coordinate; past float range it becomes infinite, which still compares
    // as overlapping whatever it overlapped.
    const double toFloat = 1e-7 * (1.0 + scale);
    for (Item& b : items) {
        b.x0 -= margin;
        b.y0 -= margin;
        b.x1 += margin;
        b.y1 += margin;
        b.f[0] = static_cast<float>(b.x0 - toFloat);
        b.f[1] = static_cast<float>(b.y0 - toFloat);
        b.f[2] = static_cast<float>(b.x1 + toFloat);
        b.f[3] = static_cast<float>(b.y1 + toFloat);
    }

    // Consecutive segments of a path meet at their shared vertex. Rounding
    // moves the point the test finds by at most a few 1e-7 of the coordinate
    // scale, so on a board this size it always falls inside the end-point
    // radius and the pair yields nothing; far out the pair is tested as usual.
    const bool skipNeighbours = scale <= 100;
    // How far inside a segment (by its parameters) a point on it can still
    // measure within the end-point radius of an end: rounding of the point,
    // the ends and the distance grows with the coordinates, and the
    // parameters of nearly parallel pairs can be off by a few 1e-7 of the
    // segments' lengths (added per pair).
    const double nearSlack = kEndPointRadius + 1e-4 + 1e-13 * scale;

    // Item indices follow path order, so asking for each item's partners b > a
    // in ascending a, and sorting each item's finds by b, puts every path's
    // own points and each pair of paths' points in reference order; what is
    // left is grouping each first path's finds by second path, keeping order.
    Grid grid(s, ox - margin, oy - margin, mx + margin, my + margin);
    std::vector<std::uint32_t>& cand = s.candidates;
    cand.resize(grid.Entries() + 1);
    std::vector<Found>& found = s.found;
    const auto paths = static_cast<std::uint32_t>(pathSegments.size());
    s.pathEnd.assign(paths, 0);
    std::size_t at = 0, own = 0;
    const auto n = static_cast<std::uint32_t>(items.size());
    constexpr std::uint32_t kNone = ~std::uint32_t{0};
    for (std::uint32_t a = 0; a < n; ++a) {
        const Geo& ga = geo[a];
        const bool neighbour = skipNeighbours && a + 1 < n && geo[a + 1].path == ga.path && segs[a + 1] == segs[a] + 1;
        const std::size_t pairs = grid.Overlapping(a, neighbour ? a + 1 : kNone, cand.data());
        // Room for two points per pair, written before it is known whether they count.
        if (found.size() < at + 2 * pairs) found.resize(std::max(2 * found.size(), at + 2 * pairs + 64));
        Found* const out = found.data();
        const std::size_t from = at;
        for (std::size_t k = 0; k < pairs; ++k) {
            const std::uint32_t b = cand[k];
            const Geo& gb = geo[b];
            const bool self = gb.path == ga.path;
            const double den = DotPerp(ga.Direction(), gb.Direction());
            if (ga.plain & gb.plain & (std::abs(den) > kParallelEpsilon)) {
                // FindIntersection's general case, without branching on the outcome
                // (both files are built without fused multiply-adds, so it rounds alike).
                const auto [s0, s1] = CrossLines(gb.Center() - ga.Center(), ga.Direction(), gb.Direction(), den);
                const Vec2d q = ga.Center() + s0 * ga.Direction();
                const double inA = ga.extent - std::abs(s0), inB = gb.extent - std::abs(s1);
                bool keep = (inA >= 0) & (inB >= 0);
                // A point this far inside both segments is farther than the
                // end-point radius from every end, whatever the rounding; only
                // the rare point near one needs the distances.
                const double clear = nearSlack + 1e-5 * (ga.extent + gb.extent);
                if (self & keep & ((inA < clear) | (inB < clear))) keep = !NearAnEnd(q, ga, gb);
                out[at] = {b, gb.path, static_cast<float>(q.x), static_cast<float>(q.y)};
                at += keep;
                own += self & keep;
                continue;
            }
            Vec2d p[2];
            const int m = self ? SelfPoints(*segs[a], *segs[b], p) : CrossPoints(*segs[a], *segs[b], p);
            for (int i = 0; i < m; ++i)
                out[at++] = {b, gb.path, static_cast<float>(p[i].x), static_cast<float>(p[i].y)};
            if (self) own += m;
        }
        if (at - from > 1) SortBySecond(out + from, out + at);
        s.pathEnd[ga.path] = static_cast<std::uint32_t>(at);
    }

    // Each first path's run, grouped by second path with a counting sort: its
    // own points (second path the same) go to the front part of the result.
    std::vector<Vec3> out(at);
    std::size_t ownAt = 0, crossAt = own;
    std::vector<std::uint32_t>& count = s.count;
    std::uint32_t from = 0;
    for (std::uint32_t pa = 0; pa < paths; ++pa) {
        const std::uint32_t to = std::max(from, s.pathEnd[pa]);
        if (to == from) continue;
        const Found* const run = found.data();
        const std::uint32_t keys = paths - pa;
        if (keys > 4 * (to - from) + 64) {
            // Far more paths than points: sort instead of counting.
            std::stable_sort(found.begin() + from, found.begin() + to,
                             [](const Found& l, const Found& r) { return l.pathB < r.pathB; });
            for (std::uint32_t k = from; k < to; ++k)
                out[run[k].pathB == pa ? ownAt++ : crossAt++] = Vec3(run[k].x, run[k].y, 0.0f);
        } else {
            count.assign(keys + 1, 0);
            for (std::uint32_t k = from; k < to; ++k) ++count[run[k].pathB - pa + 1];
            const std::uint32_t ownHere = count[1];
            count[0] = static_cast<std::uint32_t>(ownAt);
            count[1] = static_cast<std::uint32_t>(crossAt);
            for (std::uint32_t k = 2; k <= keys; ++k) count[k] += count[k - 1];
            for (std::uint32_t k = from; k < to; ++k) out[count[run[k].pathB - pa]++] = Vec3(run[k].x, run[k].y, 0.0f);
            ownAt += ownHere;
            crossAt += to - from - ownHere;
        }
        from = to;
    }
    return out;
}

std::vector<Vec3> PathIntersection::FindCrossings(const std::vector<std::vector<Vec3>>& paths) {
    return PathIntersection(paths).Intersection();
}

std::vector<Vec3> PathIntersection::FindCrossingsReference(const std::vector<std::vector<Vec3>>& paths) {
    return PathIntersection(paths).IntersectionReference();
}

}  // namespace td
