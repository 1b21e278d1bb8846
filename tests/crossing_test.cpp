#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "paths/path_intersection.h"
#include "paths/segment2d.h"

namespace td {
namespace {

using Path = std::vector<Vec3>;
using Paths = std::vector<Path>;

Path P(std::initializer_list<std::pair<float, float>> pts) {
    Path out;
    for (auto [x, y] : pts) out.emplace_back(x, y, 0.0f);
    return out;
}

// ---- segment test ----------------------------------------------------------

TEST(Segment2dTest, KeepsCentreDirectionAndHalfLength) {
    const Segment2d s({1, 2}, {4, 6});
    EXPECT_EQ(s.Center(), (Vec2d{2.5, 4}));
    EXPECT_DOUBLE_EQ(s.Direction().x, 0.6);
    EXPECT_DOUBLE_EQ(s.Direction().y, 0.8);
    EXPECT_DOUBLE_EQ(s.Extent(), 2.5);
    EXPECT_DOUBLE_EQ(s.Start().x, 1);
    EXPECT_DOUBLE_EQ(s.Start().y, 2);
    EXPECT_DOUBLE_EQ(s.End().x, 4);
    EXPECT_DOUBLE_EQ(s.End().y, 6);

    const Segment2d dot({3, 3}, {3, 3});
    EXPECT_TRUE(dot.IsPoint());
    EXPECT_EQ(dot.Start(), (Vec2d{3, 3}));
    EXPECT_EQ(dot.End(), (Vec2d{3, 3}));
}

struct SegCase {
    const char* name;
    Vec2d a0, a1, b0, b1;
    int count;
    Vec2d p0, p1;
    friend void PrintTo(const SegCase& c, std::ostream* os) { *os << c.name; }
};

class SegmentIntersectionTest : public ::testing::TestWithParam<SegCase> {};

TEST_P(SegmentIntersectionTest, CountAndPoints) {
    const SegCase& c = GetParam();
    const SegmentIntersection r = FindIntersection(Segment2d(c.a0, c.a1), Segment2d(c.b0, c.b1));
    EXPECT_EQ(r.intersects, c.count > 0);
    ASSERT_EQ(r.count, c.count);
    if (c.count >= 1) {
        EXPECT_NEAR(r.points[0].x, c.p0.x, 1e-12);
        EXPECT_NEAR(r.points[0].y, c.p0.y, 1e-12);
    }
    if (c.count == 2) {
        EXPECT_NEAR(r.points[1].x, c.p1.x, 1e-12);
        EXPECT_NEAR(r.points[1].y, c.p1.y, 1e-12);
    }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentIntersectionTest,
    ::testing::Values(SegCase{"Cross", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 1, {1, 1}, {}},
                      SegCase{"Miss", {0, 0}, {1, 1}, {3, 0}, {2, 1}, 0, {}, {}},
                      SegCase{"LinesMeetBeyondEnd", {0, 0}, {1, 0}, {2, -1}, {2, 1}, 0, {}, {}},
                      SegCase{"TouchAtEnd", {0, 0}, {2, 0}, {1, 0}, {1, 3}, 1, {1, 0}, {}},
                      SegCase{"ParallelApart", {0, 0}, {2, 0}, {0, 1}, {2, 1}, 0, {}, {}},
                      SegCase{"OverlapAlongFirst", {0, 0}, {3, 0}, {5, 0}, {2, 0}, 2, {2, 0}, {3, 0}},
                      SegCase{"OverlapFirstReversed", {3, 0}, {0, 0}, {2, 0}, {5, 0}, 2, {3, 0}, {2, 0}},
                      SegCase{"Contained", {0, 0}, {4, 0}, {1, 0}, {2, 0}, 2, {1, 0}, {2, 0}},
                      SegCase{"EndToEnd", {0, 0}, {1, 0}, {1, 0}, {3, 0}, 1, {1, 0}, {}},
                      SegCase{"CollinearApart", {0, 0}, {1, 0}, {2, 0}, {3, 0}, 0, {}, {}},
                      // Directions 5e-9 apart count as parallel, so these overlap ...
                      SegCase{"NearlyParallelIsParallel", {-1, 0}, {1, 0}, {-1, -5e-9}, {1, 5e-9}, 2, {-1, 0}, {1, 0}},
                      // ... while 2e-8 apart they cross once.
                      SegCase{"JustNotParallel", {-1, 0}, {1, 0}, {-1, -2e-8}, {1, 2e-8}, 1, {0, 0}, {}},
                      SegCase{"PointOnSegment", {1, 0}, {1, 0}, {0, 0}, {2, 0}, 1, {1, 0}, {}},
                      SegCase{"SegmentThroughPoint", {0, 0}, {2, 2}, {1, 1}, {1, 1}, 1, {1, 1}, {}},
                      SegCase{"PointOff", {1, 0.5}, {1, 0.5}, {0, 0}, {2, 0}, 0, {}, {}},
                      SegCase{"PointBeyondEnd", {3, 0}, {3, 0}, {0, 0}, {2, 0}, 0, {}, {}},
                      SegCase{"SamePoint", {1, 1}, {1, 1}, {1, 1}, {1, 1}, 1, {1, 1}, {}},
                      SegCase{"NaNEnd", {0, 0}, {2, 2}, {kNaN, 2}, {2, 0}, 0, {}, {}},
                      SegCase{"InfinitePoints", {kInf, 0}, {kInf, 0}, {kInf, 0}, {kInf, 0}, 0, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- crossing detection ------------------------------------------------------

struct CrossCase {
    const char* name;
    Paths paths;
    std::vector<std::pair<float, float>> expected;
    friend void PrintTo(const CrossCase& c, std::ostream* os) { *os << c.name; }
};

class PathCrossingTest : public ::testing::TestWithParam<CrossCase> {};

TEST_P(PathCrossingTest, ReferencesAndFastGiveTheListedPoints) {
    const CrossCase& c = GetParam();
    const PathIntersection pi(c.paths);
    const std::vector<Vec3> ref = pi.IntersectionReference();
    ASSERT_EQ(ref.size(), c.expected.size());
    for (std::size_t k = 0; k < ref.size(); ++k) {
        EXPECT_NEAR(ref[k].x, c.expected[k].first, 1e-5) << "point " << k;
        EXPECT_NEAR(ref[k].y, c.expected[k].second, 1e-5) << "point " << k;
        EXPECT_EQ(ref[k].z, 0.0f);
    }
    EXPECT_EQ(pi.Intersection(), ref);
    EXPECT_EQ(pi.IntersectionBoxReference(), ref);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathCrossingTest,
    ::testing::Values(
        CrossCase{"TwoCrossingPaths", {P({{0, 0}, {2, 2}}), P({{0, 2}, {2, 0}})}, {{1, 1}}},
        CrossCase{"TwoApartPaths", {P({{0, 0}, {1, 0}}), P({{0, 1}, {1, 1}})}, {}},
        CrossCase{"ThirdSegmentCrossesFirst", {P({{0, 0}, {2, 2}, {2, 0}, {0, 2}})}, {{1, 1}}},
        CrossCase{"SharedCornersNeverReported", {P({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 3}, {2, 4}})}, {}},
        CrossCase{"ThroughACornerListedTwice", {P({{0, 1}, {2, 1}}), P({{1, 0}, {1, 1}, {3, 2}})}, {{1, 1}, {1, 1}}},
        CrossCase{"CornerOfFirstPathOnSecond", {P({{1, 0}, {1, 1}, {0, 2}}), P({{0, 1}, {2, 1}})}, {{1, 1}, {1, 1}}},
        CrossCase{"SharedStretchGivesBothEnds", {P({{0, 0}, {3, 0}}), P({{5, 0}, {2, 0}})}, {{2, 0}, {3, 0}}},
        // Down, along and back up: each corner touches, the stretch gives its ends.
        CrossCase{"DetourAlongAnotherPath",
                  {P({{0, 0}, {3, 0}}), P({{1, -1}, {1, 0}, {2, 0}, {2, -1}})},
                  {{1, 0}, {1, 0}, {2, 0}, {2, 0}}},
        CrossCase{"FoldBackGivesNothing", {P({{0, 0}, {2, 0}, {1, 0}})}, {}},
        // Overlap ends are always ends of one of the two segments, so a path
        // lying along itself reports nothing.
        CrossCase{"OwnCollinearOverlapDropped", {P({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 0.5f}, {1, 0}, {2, 0}})}, {}},
        CrossCase{"OwnCrossingNearStartDropped", {P({{0, 0}, {4, 0}, {4, 2}, {0.0005f, 2}, {0.0005f, -2}})}, {}},
        CrossCase{
            "OwnCrossingOutsideRadiusKept", {P({{0, 0}, {4, 0}, {4, 2}, {0.002f, 2}, {0.002f, -2}})}, {{0.002f, 0}}},
        CrossCase{"OwnCrossingNearLaterEndDropped", {P({{0, 0}, {4, 0}, {4, 1}, {2, 1}, {2, -0.0005f}})}, {}},
        CrossCase{"OwnCrossingPastLaterEndKept", {P({{0, 0}, {4, 0}, {4, 1}, {2, 1}, {2, -0.002f}})}, {{2, 0}}},
        // Near a corner still counts between different paths.
        CrossCase{"NoRadiusBetweenPaths", {P({{0, 0}, {4, 0}}), P({{0.0005f, 1}, {0.0005f, -1}})}, {{0.0005f, 0}}},
        CrossCase{"ZIsIgnored", {{Vec3(0, 0, 5), Vec3(2, 2, -1)}, {Vec3(0, 2, 3), Vec3(2, 0, 3)}}, {{1, 1}}},
        // Own crossings of every path come first, then pairs of paths in order.
        CrossCase{
            "OrderSelfThenPairs",
            {P({{0, 0}, {2, 2}, {2, 0}, {0, 2}}), P({{4, 0}, {6, 2}, {6, 0}, {4, 2}}), P({{-1, 0.5f}, {7, 0.5f}})},
            {{1, 1}, {5, 1}, {0.5f, 0.5f}, {2, 0.5f}, {1.5f, 0.5f}, {4.5f, 0.5f}, {6, 0.5f}, {5.5f, 0.5f}}},
        CrossCase{
            "PairsInPathOrder", {P({{0, 0}, {0, 3}}), P({{-1, 2}, {3, 2}}), P({{-1, 1}, {3, 1}})}, {{0, 2}, {0, 1}}},
        CrossCase{"NoPaths", {}, {}}, CrossCase{"TooShortPaths", {P({}), P({{1, 1}}), P({{0, 0}, {1, 1}})}, {}},
        CrossCase{"RepeatedVertexOnOtherPath", {P({{1, 0}, {1, 0}}), P({{0, 0}, {2, 0}})}, {{1, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PathCrossingTest, StaticsMatchTheObject) {
    const Paths paths{P({{0, 0}, {2, 2}, {2, 0}, {0, 2}}), P({{-1, 1}, {3, 1}})};
    const PathIntersection pi(paths);
    ASSERT_EQ(pi.pathSegments.size(), 2u);
    EXPECT_EQ(pi.pathSegments[0].size(), 3u);
    EXPECT_EQ(PathIntersection::FindCrossings(paths), pi.Intersection());
    EXPECT_EQ(PathIntersection::FindCrossingsReference(paths), pi.IntersectionReference());
    EXPECT_EQ(PathIntersection::selfIntersection(pi.pathSegments[0]), std::vector<Vec3>{Vec3(1, 1, 0)});
}

// ---- fast search against the reference -------------------------------------

bool SameBits(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        for (int c = 0; c < 3; ++c)
            if (std::bit_cast<std::uint32_t>(a[k][c]) != std::bit_cast<std::uint32_t>(b[k][c])) return false;
    return true;
}

// Path sets rich in the awkward cases: vertices on a coarse lattice (shared
// corners, collinear runs, exact touches), repeated vertices, fold-backs,
// nearly parallel neighbours, far-away or huge coordinates, the odd NaN.
Paths RandomPaths(std::mt19937& rng) {
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const int style = pick(6);
    const float span = style == 4 ? 1e6f : style == 5 ? 95.0f : 6.0f;
    Paths paths(1 + pick(6));
    for (Path& path : paths) {
        const int n = pick(18);
        for (int k = 0; k < n; ++k) {
            Vec3 v;
            if (style == 0 || (style == 3 && pick(2))) {
                v = Vec3(static_cast<float>(pick(7)), static_cast<float>(pick(7)), 0);
            } else if (style == 1) {
                v = Vec3(pick(9) * 0.5f, pick(9) * 0.25f, uni(-1, 1));
            } else {
                v = Vec3(uni(-span, span), uni(-span, span), 0);
            }
            const int twist = pick(12);
            if (!path.empty() && twist == 0) v = path.back();  // zero-length segment
            if (path.size() >= 2 && twist == 1) v = 0.5f * (path[path.size() - 2] + path.back());  // fold back
            if (path.size() >= 2 && twist == 2) {                                                  // almost straight on
                const Vec3 d = path.back() - path[path.size() - 2];
                v = path.back() + d + Vec3(-d.y, d.x, 0) * 1e-7f;
            }
            if (!paths[0].empty() && twist == 3) v = paths[0][pick(static_cast<int>(paths[0].size()))];
            if (pick(400) == 0) v.x = std::numeric_limits<float>::quiet_NaN();
            path.push_back(v);
        }
    }
    return paths;
}

TEST(PathCrossingTest, FastMatchesReferenceOnRandomPathSets) {
    std::mt19937 rng(20240611);
    std::size_t seen = 0;
    for (int round = 0; round < 4000; ++round) {
        const Paths paths = RandomPaths(rng);
        const PathIntersection pi(paths);
        const std::vector<Vec3> ref = pi.IntersectionReference();
        const std::vector<Vec3> fast = pi.Intersection();
        ASSERT_TRUE(SameBits(fast, ref)) << "round " << round << ": " << fast.size() << " vs " << ref.size();
        ASSERT_TRUE(SameBits(pi.IntersectionBoxReference(), ref)) << "round " << round << " (boxes first)";
        seen += ref.size();
    }
    // The generator must actually produce crossings for the comparison to mean anything.
    EXPECT_GT(seen, 10000u);
}

// Past 127 paths the pairs' order no longer fits one sort key.
TEST(PathCrossingTest, FastMatchesReferenceWithHundredsOfPaths) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-6, 6);
    Paths paths(300);
    for (Path& path : paths)
        for (int k = 0; k < 4; ++k) path.push_back(Vec3(u(rng), u(rng), 0));
    const PathIntersection pi(paths);
    const std::vector<Vec3> ref = pi.IntersectionReference();
    EXPECT_GT(ref.size(), 1000u);
    EXPECT_TRUE(SameBits(pi.Intersection(), ref));
}

// The fast search skips consecutive segments of a path on boards of moderate
// size, relying on their shared vertex always falling inside the end-point
// radius; try the worst cases: nearly straight on and nearly folded back.
TEST(PathCrossingTest, ConsecutiveSegmentsNeverYieldAPoint) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> u(-1, 1);
    const double angles[] = {0, 1e-9, 5e-9, 1.1e-8, 2e-8, 1e-7, 1e-6, 1e-4, 0.3};
    for (int round = 0; round < 20000; ++round) {
        const Vec3 v0(100 * u(rng), 100 * u(rng), 0);
        const Vec3 v1(100 * u(rng), 100 * u(rng), 0);
        double turn = angles[round % std::size(angles)] * (u(rng) < 0 ? -1 : 1);
        if (round % 2) turn += 3.141592653589793;  // back along the first segment
        const double k = std::exp(3 * u(rng)), dx = v1.x - v0.x, dy = v1.y - v0.y;
        const Vec3 v2(static_cast<float>(v1.x + k * (std::cos(turn) * dx - std::sin(turn) * dy)),
                      static_cast<float>(v1.y + k * (std::sin(turn) * dx + std::cos(turn) * dy)), 0);
        const auto found = PathIntersection::selfIntersection(PathIntersection::Path2Seq({v0, v1, v2}));
        ASSERT_TRUE(found.empty()) << "round " << round;
    }
}

// A path's own crossing is dropped within 0.001 of an end of either segment;
// the fast search decides most points by how far inside both segments they
// lie and measures only those close to the radius. Sweep crossings of the
// first and fourth segment of a path across the radius, near the end of the
// first or the start of the fourth, at several angles (down to nearly
// parallel) and distances from the origin.
TEST(PathCrossingTest, FastMatchesReferenceAtTheEndPointRadius) {
    const double r = 0.001;
    const double distances[] = {0, 0.5 * r, r * (1 - 1e-4), r * (1 - 1e-6), r, r * (1 + 1e-6), r * (1 + 1e-4), 2 * r};
    const double angles[] = {2e-8, 1e-6, 1e-3, 0.3, 1.5};
    const double offsets[] = {0, 3, 60, 1000, 1e5};
    std::size_t kept = 0, dropped = 0;
    for (double offset : offsets)
        for (double angle : angles)
            for (double d : distances)
                for (bool nearFirst : {true, false}) {
                    // The crossing is at the origin, where floats resolve the
                    // distance best: the first segment ends d after it, or the
                    // fourth starts d before it.
                    const double c = std::cos(angle), sn = std::sin(angle);
                    const double x0 = nearFirst ? d - 1 : -0.5, x1 = nearFirst ? d : 0.5;
                    const double back = nearFirst ? 0.5 : d;
                    auto at = [&](double x, double y) {
                        return Vec3(static_cast<float>(offset + x), static_cast<float>(offset + y), 0);
                    };
                    const Path path = {at(x0, 0), at(x1, 0), at(x1, 0.7), at(-back * c, -back * sn),
                                       at(0.5 * c, 0.5 * sn)};
                    const PathIntersection pi({path});
                    const std::vector<Vec3> ref = pi.IntersectionReference();
                    ASSERT_TRUE(SameBits(pi.Intersection(), ref)) << "offset " << offset << " angle " << angle
                                                                  << " distance " << d << " near first " << nearFirst;
                    (ref.empty() ? dropped : kept) += 1;
                }
    // Both outcomes must occur for the sweep to straddle the radius.
    EXPECT_GT(kept, 20u) << dropped;
    EXPECT_GT(dropped, 20u) << kept;
}

TEST(PathCrossingTest, FastMatchesReferenceOnLongWalks) {
    // Many short segments spread over a board, with a few long ones across it,
    // so the grid has both dense cells and boxes spanning many cells.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int round = 0; round < 20; ++round) {
        Paths paths(6);
        for (std::size_t p = 0; p < paths.size(); ++p) {
            Vec3 v(5 * u(rng), 9 * u(rng), 0);
            for (int k = 0; k < 150; ++k) {
                paths[p].push_back(v);
                const bool jump = k % 50 == 49;
                v += jump ? Vec3(8 * u(rng), 16 * u(rng), 0) : Vec3(0.4f * u(rng), 0.4f * u(rng), 0);
            }
        }
        const PathIntersection pi(paths);
        ASSERT_TRUE(SameBits(pi.Intersection(), pi.IntersectionReference())) << "round " << round;
    }
}

}  // namespace
}  // namespace td
