// The rule book on hand-made boards: coverage, crossings, obstacles and the
// first reason per road, with the sizes and outlines of the shipped
// templates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/resources.h"
#include "scene/scene.h"
#include "solver/board.h"
#include "solver/judge.h"

namespace td::rules {
namespace {

using Roads = std::vector<std::vector<Vec2d>>;

// Builds the same board for each test from the shipped shapes. The pairs run straight up at x = -1
// and x = 3, which puts the stop at x = -3 off both straight roads and the rock at x = 1 midway
// between them.
class JudgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Resources::SetRoot(TD_SOURCE_RESOURCES);
        std::string error;
        // Fills the shapes and sizes that MakeBoard takes below. A fatal failure in SetUp also
        // keeps the test body from running on an unbuilt board.
        ASSERT_TRUE(solver::LoadShapes({"Rock", "House"}, shapes, sizes, &error)) << error;
        // Two pairs side by side, a stop left of pair 1, a rock right of it.
        Level lv;
        lv.stations.push_back({1, Vec3(-1, -6, 0), Vec3(-1, 6, 0)});
        lv.stations.push_back({2, Vec3(3, -6, 0), Vec3(3, 6, 0)});
        lv.betweenStations.push_back(Vec3(-3, 0, 0));
        lv.obstacles.push_back({"Rock", Vec3(1, 0, 0)});
        ASSERT_TRUE(solver::MakeBoard(lv, shapes, sizes, board, &error)) << error;
    }
    Scene scene;
    solver::ObstacleShapes shapes;
    solver::Sizes sizes;
    solver::Board board;
};

TEST_F(JudgeTest, VerdictPerBoard) {
    const Vec2d s1{-1, -6}, e1{-1, 6}, s2{3, -6}, e2{3, 6};
    struct Case {
        const char* name;
        Roads roads;
        // One flag per stop; an empty list means no stop has been served yet.
        std::vector<bool> served;
        bool ready;
        Reason first;
        // A crossing between two roads or an empty stop holds back both roads, while an obstacle
        // or a road crossing itself holds back just that road.
        std::vector<bool> roadReady;
        // Counted from 0, with -1 for none. A served stop keeps -1 and the board is ready all the
        // same.
        int cover;  // road on stop 0
        // A road's crossing with itself counts too: in that row its first and third segments meet
        // at (-2.25, -2.25). Where road 2 holds the stop, it cuts x = -1 on the way out and back,
        // at y = -2 and y = 2, giving 2.
        size_t crossings, overlaps;
    };
    // Two rows bracket the reach of a stop: a corner 0.3 across and 0.25 up, about 0.39 away,
    // holds it, and one 0.5 away doesn't.
    const std::vector<Case> cases = {
        {"straight roads leave the stop empty",
         {{s1, e1}, {s2, e2}},
         {},
         false,
         Reason::StopUncovered,
         {false, false},
         -1,
         0,
         0},
        {"a corner on the stop", {{s1, {-3, 0}, e1}, {s2, e2}}, {}, true, Reason::None, {true, true}, 0, 0, 0},
        {"a corner near enough to the stop",
         {{s1, {-3.3, 0.25}, e1}, {s2, e2}},
         {},
         true,
         Reason::None,
         {true, true},
         0,
         0,
         0},
        {"a corner just off the stop",
         {{s1, {-3.5, 0}, e1}, {s2, e2}},
         {},
         false,
         Reason::StopUncovered,
         {false, false},
         -1,
         0,
         0},
        {"the other road holds the stop",
         {{s1, e1}, {s2, {-3, 0}, e2}},
         {},
         false,
         Reason::Crossing,
         {false, false},
         1,
         2,
         0},
        {"a road over the rock",
         {{s1, {-3, 0}, e1}, {s2, {1.2, 0}, e2}},
         {},
         false,
         Reason::Obstacle,
         {true, false},
         0,
         0,
         2},
        {"a road crossing itself",
         {{s1, {-3, 0}, {-3, -3}, {-1, -1}, e1}, {s2, e2}},
         {},
         false,
         Reason::Crossing,
         {false, true},
         0,
         1,
         0},
        {"a served stop stays covered", {{s1, e1}, {s2, e2}}, {true}, true, Reason::None, {true, true}, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Verdict v = Judge(board, c.roads, c.served);
        EXPECT_EQ(v.Ready(), c.ready);
        EXPECT_EQ(v.First(), c.first);
        // Fatal, because the loop below indexes both roads.
        ASSERT_EQ(v.roads.size(), 2u);
        for (size_t r = 0; r < 2; ++r) {
            EXPECT_EQ(v.roads[r].ready, c.roadReady[r]) << "road " << r + 1;
            // A road carries a reason exactly when it isn't ready.
            EXPECT_EQ(v.roads[r].why.empty(), c.roadReady[r]) << v.roads[r].why;
        }
        EXPECT_EQ(v.cover[0], c.cover);
        EXPECT_EQ(v.crossings.size(), c.crossings);
        EXPECT_EQ(v.overlaps.size(), c.overlaps);
    }
}

TEST_F(JudgeTest, ReasonsNameWhatIsWrong) {
    const Vec2d s1{-1, -6}, e1{-1, 6}, s2{3, -6}, e2{3, 6};
    // A corner held over the stop rests on nothing.
    Verdict v = Judge(board, {{s1, {-3, 0}, e1}, {s2, e2}}, {}, {{false, true, false}});
    // The flags mark the middle one of road 1's three points as held. The same roads with nothing
    // held are ready in the table above.
    EXPECT_EQ(v.cover[0], -1);
    EXPECT_EQ(v.First(), Reason::StopUncovered);
    v = Judge(board, {{s1, e1}, {s2, e2}});
    EXPECT_EQ(v.roads[0].why, "stop 1 at (-3.0, 0.0) has no corner on it");
    v = Judge(board, {{s1, {-3, 0}, {4, 0}, e1}, {s2, e2}});
    // Only the start is compared, as road 1 meets road 2 twice, at (3, 0) and (3, 1.2). It also
    // runs through the rock's centre at (1, 0), yet the crossing is the reason given.
    EXPECT_EQ(v.roads[0].why.rfind("roads 1 and 2 cross at", 0), 0u) << v.roads[0].why;
    v = Judge(board, {{s1, {-3, 0}, e1}, {s2, {1.2, 0}, e2}});
    // The point named is the rock's own position, not the road's corner at (1.2, 0).
    EXPECT_EQ(v.roads[1].why, "road 2 runs over the Rock at (1.0, 0.0)");
    // A missing road is never ready.
    v = Judge(board, {{s1, {-3, 0}, e1}});
    EXPECT_FALSE(v.Ready());
    // The verdict has an entry for each pair on the board even when fewer roads are passed, so
    // index 1 exists here.
    EXPECT_EQ(v.roads[1].why, "road 2 is missing");
}

}  // namespace
}  // namespace td::rules
