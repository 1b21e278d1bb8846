// The solver's answers judged by the game's own geometry: the project's
// crossing detection finds nothing, every stop holds a corner, no road or
// corner lies on an obstacle; boards that cannot be solved say why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/read_file.h"
#include "files/resources.h"
#include "level/level.h"
#include "paths/path_intersection.h"
#include "scene/scene.h"
#include "solver/board.h"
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
    for (size_t i = 0; i < levels.size(); ++i) {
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

TEST_F(SolverTest, AnAnswerThePlayerCannotMakeIsPassedOver) {
    const Board board = BoardOf(levels[11]);
    int offered = 0;
    Options o;
    o.timeLimitSeconds = 1e9;
    o.accept = [&](const Solution&) { return ++offered > 1; };
    const Solution s = Solve(board, o);
    ASSERT_TRUE(s.solved);
    EXPECT_EQ(offered, 2);
}

}  // namespace
}  // namespace td::solver
