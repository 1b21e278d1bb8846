// The solver's answers judged by the game's own geometry: the project's
// crossing detection finds nothing, every stop holds a corner, no road or
// corner lies on an obstacle; boards that cannot be solved say why.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "files/read_file.h"
#include "files/resources.h"
#include "level/level.h"
#include "paths/path_intersection.h"
#include "scene/scene.h"
#include "solver/board.h"
#include "solver/generate.h"
#include "solver/script.h"
#include "solver/solver.h"

namespace td::solver {
namespace {

class SolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        Resources::SetRoot(TD_SOURCE_RESOURCES);
        FileRead text = ReadFile(std::string(TD_SOURCE_RESOURCES) + "/Json/level/level.json", FileKind::Resource);
        ASSERT_TRUE(text.ok()) << text.error;
        LevelReadResult read = ReadLevels(text.text, "level.json");
        ASSERT_TRUE(read.ok()) << read.error;
        levels = read.levels;
        std::string error;
        ASSERT_TRUE(LoadShapes({"Rock", "Tree", "Pond", "House"}, shapes, sizes, &error)) << error;
    }
    Board BoardOf(const Level& level) {
        Board b;
        std::string error;
        EXPECT_TRUE(MakeBoard(level, shapes, sizes, b, &error)) << error;
        return b;
    }

    Scene scene;
    std::vector<Level> levels;
    ObstacleShapes shapes;
    Sizes sizes;
};

Level OnePair(Vec3 start, Vec3 end, std::vector<Obstacle> obstacles, std::vector<Vec3> stops) {
    Level lv;
    lv.stations.push_back({1, start, end});
    lv.obstacles = std::move(obstacles);
    lv.betweenStations = std::move(stops);
    return lv;
}

// What the game asks of an answer, measured by the test itself: no fold
// sharper than 25 degrees (it would look like one road), handles and roads
// clear of every obstacle, and a reported clearance no wider than any gap
// measured here.
void ExpectAnswerKeepsItsDistances(const Board& board, const Level& level, const Solution& s, const Sizes& sizes) {
    ASSERT_EQ(s.corners.size(), board.paths.size());
    const double cos25 = std::cos(25.0 * 3.14159265358979 / 180.0);
    for (size_t p = 0; p < board.paths.size(); ++p) {
        std::vector<Vec2d> v{Flat(level.stations[p].start)};
        for (Vec2d c : s.corners[p]) v.push_back(c);
        v.push_back(Flat(level.stations[p].end));
        for (size_t k = 1; k + 1 < v.size(); ++k) {
            const Vec2d u = v[k - 1] - v[k], w = v[k + 1] - v[k];
            EXPECT_LE(Dot(u, w) / std::sqrt(Dot(u, u) * Dot(w, w)), cos25 + 1e-9)
                << "path " << p + 1 << " folds sharper than 25 degrees at (" << v[k].x << ", " << v[k].y << ")";
        }
        for (const Shape& sh : board.shapes) {
            for (size_t k = 1; k + 1 < v.size(); ++k) {
                const double gap = ShapePointDistance(sh, v[k]) - sizes.handleRadius;
                EXPECT_GT(gap, 0) << "a handle of path " << p + 1 << " lies on an obstacle";
                EXPECT_LE(s.clearance, gap + 1e-9) << "a handle is closer than the reported clearance";
            }
            for (size_t k = 0; k + 1 < v.size(); ++k) {
                const double gap = ShapeSegmentDistance(sh, v[k], v[k + 1]) - sizes.roadHalfWidth;
                EXPECT_GT(gap, 0) << "a road of path " << p + 1 << " crosses an obstacle";
                EXPECT_LE(s.clearance, gap + 1e-9) << "a road is closer than the reported clearance";
            }
        }
    }
}

TEST_F(SolverTest, TemplatesGiveTheOutlinesAndSizes) {
    ASSERT_EQ(shapes["Rock"].size(), 1u);
    EXPECT_TRUE(shapes["Rock"][0].circle);
    EXPECT_FLOAT_EQ(static_cast<float>(shapes["Rock"][0].radius), 0.8f);
    EXPECT_EQ(shapes["House"].size(), 2u);  // two "base" boxes
    EXPECT_EQ(shapes["Pond"][0].polygon.size(), 4u);
    EXPECT_DOUBLE_EQ(sizes.roadHalfWidth, 0.25);
    EXPECT_NEAR(sizes.handleRadius, 0.35, 1e-6);
}

TEST_F(SolverTest, EveryShippedLevelIsSolvedByTheGamesOwnMeasures) {
    // TD_PACK_STEP > 1 solves a sample (every Kth level): the sanitizer stage uses it.
    const char* stepText = std::getenv("TD_PACK_STEP");
    const size_t step = stepText && std::atoi(stepText) > 1 ? static_cast<size_t>(std::atoi(stepText)) : 1;
    for (size_t i = 0; i < levels.size(); i += step) {
        SCOPED_TRACE("level " + std::to_string(i + 1));
        const Board board = BoardOf(levels[i]);
        Options o;
        o.timeLimitSeconds = 1e9;  // sanitizer builds on a loaded machine are slow: bound by steps only
        o.maxNodes = 50'000'000;
        o.accept = [&](const Solution& s) { return MakeScript(board, s).ok; };
        const Solution s = Solve(board, o);
        ASSERT_TRUE(s.solved) << s.reason;
        std::vector<std::vector<Vec3>> paths;
        int corners = 0;
        for (size_t p = 0; p < board.paths.size(); ++p) {
            std::vector<Vec3> v{levels[i].stations[p].start};
            for (Vec2d c : s.corners[p]) {
                v.push_back(Vec3(static_cast<float>(c.x), static_cast<float>(c.y), 0.f));
                for (const Shape& sh : board.shapes) EXPECT_GT(ShapePointDistance(sh, c), sizes.handleRadius);
            }
            v.push_back(levels[i].stations[p].end);
            for (size_t k = 0; k + 1 < v.size(); ++k)
                for (const Shape& sh : board.shapes)
                    EXPECT_GT(ShapeSegmentDistance(sh, Flat(v[k]), Flat(v[k + 1])), sizes.roadHalfWidth);
            corners += static_cast<int>(v.size()) - 2;
            paths.push_back(std::move(v));
        }
        EXPECT_TRUE(PathIntersection::FindCrossings(paths).empty());
        EXPECT_EQ(corners, s.cornerCount);
        ExpectAnswerKeepsItsDistances(board, levels[i], s, sizes);
        for (Vec2d stop : board.stops) {
            bool held = false;
            for (const auto& path : s.corners)
                for (Vec2d c : path) held = held || Distance(c, stop) < sizes.handleRadius + sizes.stopRadius;
            EXPECT_TRUE(held) << "stop (" << stop.x << ", " << stop.y << ") holds no corner";
        }
        // The same board gives the same answer.
        const Solution again = Solve(board, o);
        EXPECT_EQ(again.corners, s.corners);
        EXPECT_EQ(again.nodes, s.nodes);
    }
}

// Boards with narrow ways between obstacles, where a corner placed by the
// obstacles' edges would have its handle overlap one.
TEST_F(SolverTest, OnTightBoardsNoHandleRestsOnAnObstacle) {
    const std::vector<Level> boards = {
        OnePair({-2.1f, -6, 0}, {-0.9f, 6.5f, 0},
                {{"Tree", {-0.2f, -1.8f, 0}}, {"House", {2.5f, -2.9f, 0}}, {"House", {-2.2f, -3.0f, 0}}}, {}),
        OnePair({-0.8f, -6, 0}, {-3.1f, 6.5f, 0},
                {{"Pond", {-2.8f, -3.3f, 0}},
                 {"Tree", {0.7f, 3.5f, 0}},
                 {"House", {1.3f, 0.6f, 0}},
                 {"Rock", {-1.4f, 0.8f, 0}}},
                {}),
    };
    for (size_t i = 0; i < boards.size(); ++i) {
        SCOPED_TRACE("board " + std::to_string(i + 1));
        const Board board = BoardOf(boards[i]);
        const Solution s = Solve(board);
        ASSERT_TRUE(s.solved) << s.reason;
        ExpectAnswerKeepsItsDistances(board, boards[i], s, sizes);
    }
}

TEST_F(SolverTest, BoardsWithoutAnAnswerSayWhy) {
    const Vec3 a(-3, -6, 0), b(3, 6, 0);
    struct Case {
        const char* name;
        Level level;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"stop walled in",
         OnePair(a, b,
                 {{"Pond", {0, 1.3f, 0}}, {"Pond", {0, -1.3f, 0}}, {"Rock", {1.5f, 0, 0}}, {"Rock", {-1.5f, 0, 0}}},
                 {{0, 0, 0}}),
         "stop 1 at (0.0, 0.0) is walled in: no road can reach it"},
        {"stop under a rock", OnePair(a, b, {{"Rock", {1, 1, 0}}}, {{1.2f, 1, 0}}),
         "stop 1 at (1.2, 1.0) lies on the Rock at (1.0, 1.0)"},
        {"end station boxed in",
         OnePair(a, {0, 0, 0},
                 {{"Pond", {0, 1.3f, 0}}, {"Pond", {0, -1.3f, 0}}, {"Rock", {1.5f, 0, 0}}, {"Rock", {-1.5f, 0, 0}}},
                 {}),
         "path 1: no road leads from its start station at (-3.0, -6.0) to its end station at (0.0, 0.0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Solution s = Solve(BoardOf(c.level));
        EXPECT_FALSE(s.solved);
        EXPECT_EQ(s.reason, c.reason);
    }
}

// A stop given to one road is held by that road or the search says no; only
// a search that ran to its end proves a road cannot hold it.
TEST_F(SolverTest, AStopGivenToOneRoadIsHeldByItAndOnlyAFullSearchRulesARoadOut) {
    Level two;
    two.stations = {{1, Vec3(-3, -6, 0), Vec3(-3, 6, 0)}, {2, Vec3(3, -6, 0), Vec3(3, 6, 0)}};
    two.betweenStations = {Vec3(-1.8f, 0, 0)};
    const Board board = BoardOf(two);
    EXPECT_GE(PathAtStop(board, Solve(board), 0), 0);
    for (int road : {0, 1}) {
        SCOPED_TRACE(road);
        Options o;
        o.pinned = {road};
        const Solution s = Solve(board, o);
        ASSERT_TRUE(s.solved) << s.reason;
        EXPECT_EQ(PathAtStop(board, s, 0), road);
    }
    const std::vector<Solution> both = RoadsThatCanHold(board, 0, Options{});
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(OnlyRoad(both), -1) << "both roads can";

    // Pair 2 shut in a box of its own: its road reaches nothing outside.
    Level shut = two;
    shut.stations[1] = {2, Vec3(3, -2, 0), Vec3(3, 2, 0)};
    shut.obstacles = {{"Rock", Vec3(1.5f, 0, 0)},    {"Rock", Vec3(1.5f, -1.6f, 0)}, {"Rock", Vec3(1.5f, 1.6f, 0)},
                      {"Rock", Vec3(1.5f, 3.2f, 0)}, {"Rock", Vec3(1.5f, -3.2f, 0)}, {"Rock", Vec3(3, 3.6f, 0)},
                      {"Rock", Vec3(3, -3.6f, 0)},   {"Rock", Vec3(4.4f, 3.6f, 0)},  {"Rock", Vec3(4.4f, -3.6f, 0)}};
    const Board shutBoard = BoardOf(shut);
    ASSERT_TRUE(Solve(shutBoard).solved);
    const std::vector<Solution> per = RoadsThatCanHold(shutBoard, 0, Options{});
    ASSERT_EQ(per.size(), 2u);
    EXPECT_TRUE(per[0].solved);
    EXPECT_FALSE(per[1].solved);
    EXPECT_TRUE(per[1].searchedAll) << per[1].reason;
    EXPECT_EQ(OnlyRoad(per), 0);

    // The verdicts alone: a search cut short proves nothing.
    Solution yes, no, cut;
    yes.solved = true;
    no.searchedAll = true;
    const struct {
        std::vector<Solution> per;
        int only;
    } table[] = {{{yes, no}, 0}, {{no, yes, no}, 1}, {{yes, cut}, -1}, {{yes, yes}, -1}, {{no, no}, -1}, {{}, -1}};
    for (const auto& t : table) EXPECT_EQ(OnlyRoad(t.per), t.only) << t.per.size();
}

TEST_F(SolverTest, AnAnswerThePlayerCannotMakeIsPassedOver) {
    const Board board = BoardOf(levels[11]);
    int offered = 0;
    std::vector<std::vector<Vec2d>> refused;
    Options o;
    o.timeLimitSeconds = 1e9;
    o.accept = [&](const Solution& a) {
        if (++offered > 1) return true;
        refused = a.corners;
        return false;
    };
    const Solution s = Solve(board, o);
    ASSERT_TRUE(s.solved);
    // The search goes on past the refused answer (a tight one, then the
    // roomier ones it prefers, may be offered) and never returns it.
    EXPECT_GE(offered, 2);
    EXPECT_NE(s.corners, refused);
}

// Drawn boards for every band and several seeds: each one comes, the
// solver's answer keeps its distances, its difficulty lies in the band asked
// for, and straight roads alone never do.
TEST_F(SolverTest, GeneratedBoardsOfEveryBandLieInTheirBandAndNeedACorner) {
    const std::vector<std::string> types = {"House", "Pond", "Rock", "Tree"};
    struct Case {
        Band band;
        double low, high;
    } cases[] = {{Band::Easy, 0, 5}, {Band::Medium, 5, 8}, {Band::Hard, 8, 1e9}};
    for (const Case& c : cases) {
        for (std::uint64_t seed : {1u, 2u, 14u}) {
            SCOPED_TRACE(std::string(BandName(c.band)) + " seed " + std::to_string(seed));
            Generator gen(seed, c.band, shapes, sizes, types);
            for (int n = 0; n < 2; ++n) {
                std::optional<Generated> g = gen.Next();
                ASSERT_TRUE(g.has_value());
                const Solution& s = g->solution;
                ASSERT_TRUE(s.solved);
                EXPECT_GE(s.difficulty, c.low);
                EXPECT_LT(s.difficulty, c.high);
                EXPECT_GT(s.cornerCount, 0);
                const Board board = BoardOf(g->level);
                ExpectAnswerKeepsItsDistances(board, g->level, s, sizes);
                if (g->level.betweenStations.empty()) {
                    Options straight;
                    straight.maxExtraCorners = 0;  // no stops: no corner at all
                    EXPECT_FALSE(Solve(board, straight).solved) << "straight roads solve this board";
                }
            }
        }
    }
}

}  // namespace
}  // namespace td::solver

namespace td::solver {
namespace {

// A pair across the board and a pair from bottom to top: the first road goes
// over the top station, with corners by the edge of the corner area. With
// the second pair's stations at the area's very edges the roads must cross,
// and the reason names them.
TEST_F(SolverTest, CornersReachTheEdgeOfTheAreaAndRoadsThatMustCrossAreNamed) {
    Level over;
    over.stations = {{1, Vec3(-3.5f, 0, 0), Vec3(3.5f, 0, 0)}, {2, Vec3(0, -6, 0), Vec3(0, 7, 0)}};
    Solution s = Solve(BoardOf(over));
    ASSERT_TRUE(s.solved) << s.reason;
    EXPECT_GE(s.clearance, 0.0);

    Level across;
    across.stations = {{1, Vec3(-4.6f, 0, 0), Vec3(4.6f, 0, 0)}, {2, Vec3(0, -8.6f, 0), Vec3(0, 8.6f, 0)}};
    Options o;
    o.timeLimitSeconds = 1e9;  // the search ends by itself; sanitizer builds are too slow for a clock
    s = Solve(BoardOf(across), o);
    ASSERT_FALSE(s.solved);
    EXPECT_NE(s.reason.find("roads 1 and 2 must cross"), std::string::npos) << s.reason;
}

}  // namespace
}  // namespace td::solver
