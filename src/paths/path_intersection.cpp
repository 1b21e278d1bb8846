#include "paths/path_intersection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace td {

namespace {

constexpr double kEndPointRadius = 0.001;

Vec3 ToBoard(Vec2d p) { return Vec3(static_cast<float>(p.x), static_cast<float>(p.y), 0.0f); }

bool NearAnEnd(Vec2d p, const Segment2d& a, const Segment2d& b) {
    return Distance(p, a.Start()) < kEndPointRadius || Distance(p, a.End()) < kEndPointRadius ||
           Distance(p, b.Start()) < kEndPointRadius || Distance(p, b.End()) < kEndPointRadius;
}

// Both searches go through these two, so equal pairs give equal bits.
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

// Bounding box of one segment and the cells it covers.
struct Item {
    double x0, y0, x1, y1;
    std::uint32_t cx0, cy0, cx1, cy1;
};

// Points one pair contributed, with a key that sorts pairs into the reference
// order: own pairs by segment indices (which run path by path), then pairs of
// paths by (path a, path b, segment of a, segment of b). One 64-bit key when
// the indices fit in it, else two.
struct Hit {
    std::uint64_t major, minor;
    std::uint32_t first, count;  // into the point pool
};

// Each cell lists its boxes as arrays (bounds, then the low cell of each
// box), so the pair pass reads memory in order instead of chasing indices.
struct CellBoxes {
    std::vector<std::uint32_t> start, index, low;  // low: cx0 | cy0 << 16
    std::vector<double> x0, y0, x1, y1;
};

// The buffers one search needs, kept between searches on the same thread.
struct Scratch {
    std::vector<Item> items;
    std::vector<const Segment2d*> segs;
    std::vector<std::uint32_t> pathOf;
    std::vector<Hit> hits, sorted;
    std::vector<Vec3> pool;
    std::vector<std::uint32_t> fill;
    std::vector<std::uint32_t> candidates;
    CellBoxes cells;
};

// Sorts by `major` (keys are unique): byte by byte from the lowest, skipping
// the bytes every key shares.
void RadixSort(std::vector<Hit>& hits, std::vector<Hit>& tmp) {
    std::uint64_t all = ~std::uint64_t{0}, any = 0;
    for (const Hit& h : hits) {
        any |= h.major;
        all &= h.major;
    }
    const std::uint64_t varying = any ^ all;
    tmp.resize(hits.size());
    for (int shift = 0; shift < 64; shift += 8) {
        if (((varying >> shift) & 0xff) == 0) continue;
        std::size_t count[257] = {};
        for (const Hit& h : hits) ++count[((h.major >> shift) & 0xff) + 1];
        for (int d = 1; d < 257; ++d) count[d] += count[d - 1];
        for (const Hit& h : hits) tmp[count[(h.major >> shift) & 0xff]++] = h;
        hits.swap(tmp);
    }
}

// Uniform grid over the segments' bounding boxes. Each overlapping pair is
// emitted from exactly one cell: the one holding the low corner of the overlap.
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

    // Calls emit(a, b) with item indices a < b once for every overlapping pair.
    template <class Emit>
    void ForEachOverlap(Emit&& emit) const {
        const CellBoxes& c = s_.cells;
        std::vector<std::uint32_t>& cand = s_.candidates;
        for (std::uint32_t cy = 0; cy < ny_; ++cy)
            for (std::uint32_t cx = 0; cx < nx_; ++cx) {
                const std::size_t cell = cx + std::size_t{nx_} * cy;
                const std::uint32_t begin = c.start[cell], end = c.start[cell + 1];
                for (std::uint32_t p = begin; p + 1 < end; ++p) {
                    const double ax0 = c.x0[p], ay0 = c.y0[p], ax1 = c.x1[p], ay1 = c.y1[p];
                    const std::uint32_t alo = c.low[p];
                    // Branch-free over the rest of the cell: which pairs
                    // overlap is hard to predict. Cell lookup is monotone, so
                    // the overlap's low corner lies in the cell of the larger
                    // low indices; the pair belongs to this cell only then.
                    std::size_t found = 0;
                    cand.resize(end - p);
                    for (std::uint32_t q = p + 1; q < end; ++q) {
                        const std::uint32_t blo = c.low[q];
                        const bool here = std::max(alo & 0xffff, blo & 0xffff) == cx && std::max(alo >> 16, blo >> 16) == cy;
                        const bool overlap = (ax0 <= c.x1[q]) & (c.x0[q] <= ax1) & (ay0 <= c.y1[q]) & (c.y0[q] <= ay1);
                        cand[found] = q;
                        found += overlap & here;
                    }
                    for (std::size_t k = 0; k < found; ++k) emit(c.index[p], c.index[cand[k]]);
                }
            }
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
    template <class F>
    void ForCells(const Item& b, F&& f) const {
        for (std::uint32_t y = b.cy0; y <= b.cy1; ++y)
            for (std::uint32_t x = b.cx0; x <= b.cx1; ++x) f(x + std::size_t{nx_} * y);
    }
    void Fill() {
        CellBoxes& c = s_.cells;
        c.start.assign(std::size_t{nx_} * ny_ + 1, 0);
        for (const Item& b : items_) ForCells(b, [&](std::size_t k) { ++c.start[k + 1]; });
        for (std::size_t k = 1; k < c.start.size(); ++k) c.start[k] += c.start[k - 1];
        const std::size_t total = c.start.back();
        for (auto* v : {&c.index, &c.low}) v->resize(total);
        for (auto* v : {&c.x0, &c.y0, &c.x1, &c.y1}) v->resize(total);
        s_.fill.assign(c.start.begin(), c.start.end() - 1);
        // Items go in ascending, so every cell lists them in ascending order.
        for (std::uint32_t k = 0; k < items_.size(); ++k) {
            const Item& b = items_[k];
            ForCells(b, [&](std::size_t cell) {
                const std::uint32_t at = s_.fill[cell]++;
                c.index[at] = k;
                c.low[at] = b.cx0 | (b.cy0 << 16);
                c.x0[at] = b.x0;
                c.y0[at] = b.y0;
                c.x1[at] = b.x1;
                c.y1[at] = b.y1;
            });
        }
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

std::vector<Vec3> PathIntersection::Intersection() const {
    thread_local Scratch scratch;
    Scratch& s = scratch;
    // Segments with a non-finite end meet nothing, so they stay out of the grid.
    std::vector<Item>& items = s.items;
    std::vector<const Segment2d*>& segs = s.segs;
    std::vector<std::uint32_t>& pathOf = s.pathOf;
    items.clear();
    segs.clear();
    pathOf.clear();
    double ox = HUGE_VAL, oy = HUGE_VAL, mx = -HUGE_VAL, my = -HUGE_VAL;
    for (std::size_t p = 0; p < pathSegments.size(); ++p)
        for (const Segment2d& seg : pathSegments[p]) {
            if (!seg.IsFinite()) continue;
            const Vec2d a = seg.Start(), e = seg.End();
            const Item b{std::min(a.x, e.x), std::min(a.y, e.y), std::max(a.x, e.x), std::max(a.y, e.y), 0, 0, 0, 0};
            ox = std::min(ox, b.x0);
            oy = std::min(oy, b.y0);
            mx = std::max(mx, b.x1);
            my = std::max(my, b.y1);
            items.push_back(b);
            segs.push_back(&seg);
            pathOf.push_back(static_cast<std::uint32_t>(p));
        }
    if (items.size() < 2) return {};
    const double scale = std::max(std::max(-ox, -oy), std::max(mx, my));  // largest |coordinate|

    // The exact test may accept pairs a rounding error apart (up to about
    // 1e-7 of the coordinate scale for nearly parallel segments); widen the
    // boxes well past that so pruning never drops a pair the test would keep.
    const double margin = 1e-6 * (1.0 + scale);
    for (Item& b : items) {
        b.x0 -= margin;
        b.y0 -= margin;
        b.x1 += margin;
        b.y1 += margin;
    }

    // Consecutive segments of a path meet at their shared vertex. Rounding
    // moves the point the test finds by at most a few 1e-7 of the coordinate
    // scale, so on a board this size it always falls inside the end-point
    // radius and the pair yields nothing; far out the pair is tested as usual.
    const bool skipNeighbours = scale <= 100;

    // Pairs are tested in grid order; only the few that yield points are sorted.
    // Item indices follow path order, so they serve as segment indices in keys.
    const bool oneKey = items.size() < (std::size_t{1} << 24) && pathSegments.size() < 128;
    std::vector<Hit>& hits = s.hits;
    std::vector<Vec3>& pool = s.pool;
    hits.clear();
    pool.clear();
    const Grid grid(s, ox - margin, oy - margin, mx + margin, my + margin);
    grid.ForEachOverlap([&](std::uint32_t a, std::uint32_t b) {
        const std::uint32_t pa = pathOf[a], pb = pathOf[b];
        if (skipNeighbours && pa == pb && segs[b] == segs[a] + 1) return;
        const auto before = static_cast<std::uint32_t>(pool.size());
        if (pa == pb)
            AppendSelf(*segs[a], *segs[b], pool);
        else
            AppendCross(*segs[a], *segs[b], pool);
        const auto added = static_cast<std::uint32_t>(pool.size()) - before;
        if (added == 0) return;
        if (oneKey)
            hits.push_back({pa == pb ? (std::uint64_t{a} << 24 | b)
                                     : (std::uint64_t{1} << 63 | std::uint64_t{pa} << 56 | std::uint64_t{pb} << 49 |
                                        std::uint64_t{a} << 24 | b),
                            0, before, added});
        else if (pa == pb)
            hits.push_back({a, b, before, added});
        else
            hits.push_back({(std::uint64_t{1} << 63) | (std::uint64_t{pa} << 31) | pb, (std::uint64_t{a} << 32) | b,
                            before, added});
    });
    if (oneKey)
        RadixSort(hits, s.sorted);
    else
        std::sort(hits.begin(), hits.end(), [](const Hit& l, const Hit& r) {
            return l.major != r.major ? l.major < r.major : l.minor < r.minor;
        });

    std::vector<Vec3> out;
    out.reserve(pool.size());
    for (const Hit& h : hits) out.insert(out.end(), pool.begin() + h.first, pool.begin() + h.first + h.count);
    return out;
}

std::vector<Vec3> PathIntersection::FindCrossings(const std::vector<std::vector<Vec3>>& paths) {
    return PathIntersection(paths).Intersection();
}

std::vector<Vec3> PathIntersection::FindCrossingsReference(const std::vector<std::vector<Vec3>>& paths) {
    return PathIntersection(paths).IntersectionReference();
}

}  // namespace td
