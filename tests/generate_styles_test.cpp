// The generator's layout styles: each makes boards the solver answers, laid
// out as the style says, the same from the same seed; the variety measure
// counts what differs.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "files/resources.h"
#include "level/load_level.h"
#include "scene/scene.h"
#include "solver/generate.h"

namespace td::solver {
namespace {

class GenerateStylesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Resources::SetRoot(TD_SOURCE_RESOURCES);
        std::string error;
        ASSERT_TRUE(LoadShapes(types, shapes, sizes, &error)) << error;
    }
    std::vector<Generated> Make(Style style, int count, std::uint64_t seed = 41) {
        Generator g(seed, Band::Medium, shapes, sizes, types, style);
        std::vector<Generated> out;
        for (int i = 0; i < count; ++i)
            if (auto b = g.Next()) out.push_back(std::move(*b));
        return out;
    }
    Scene scene;
    std::vector<std::string> types{"House", "Pond", "Rock", "Tree"};
    ObstacleShapes shapes;
    Sizes sizes;
};

TEST_F(GenerateStylesTest, EveryStyleMakesAnsweredBoardsLaidOutItsWay) {
    for (Style style : {Style::Rim, Style::Inside, Style::Wall, Style::Gate, Style::Maze}) {
        SCOPED_TRACE(StyleName(style));
        ASSERT_EQ(StyleFromName(StyleName(style)), style);
        const std::vector<Generated> boards = Make(style, 3);
        ASSERT_EQ(boards.size(), 3u);
        for (const Generated& b : boards) {
            EXPECT_TRUE(b.solution.solved);
            EXPECT_GT(b.solution.cornerCount, 0);
            EXPECT_TRUE(CheckLevels({b.level}).empty());
            std::set<float> rows;
            for (const Obstacle& o : b.level.obstacles) rows.insert(o.position.y);
            if (style == Style::Wall || style == Style::Gate || style == Style::Maze) {
                // One row (two for a maze), and every road must cross it.
                EXPECT_EQ(rows.size(), style == Style::Maze ? 2u : 1u);
                for (const Station& s : b.level.stations)
                    for (float y : rows) EXPECT_LT((s.start.y - y) * (s.end.y - y), 0.f);
            }
        }
        if (style == Style::Inside) {
            // Off the rim: some station well inside the board.
            bool inside = false;
            for (const Generated& b : boards)
                for (const Station& s : b.level.stations)
                    for (const Vec3& p : {s.start, s.end})
                        inside = inside || (std::abs(p.x) < 3.0f && p.y > -5.0f && p.y < 5.5f);
            EXPECT_TRUE(inside);
        }
    }
    EXPECT_FALSE(StyleFromName("spiral"));
}

TEST_F(GenerateStylesTest, TheSameSeedGivesTheSameBoardsAndVarietyCountsLayouts) {
    const std::vector<Generated> a = Make(Style::Gate, 2, 7), b = Make(Style::Gate, 2, 7);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(a[0].level, b[0].level);
    EXPECT_EQ(a[1].level, b[1].level);

    Level one;
    one.stations.push_back({1, Vec3(-3.f, 5.f, 0.f), Vec3(3.f, -5.f, 0.f)});
    Level moved = one, swapped = one;
    moved.stations[0].start.x += 0.1f;  // within half a unit: the same layout
    std::swap(swapped.stations[0].start, swapped.stations[0].end);
    EXPECT_EQ(StationLayoutKey(one), StationLayoutKey(moved));
    EXPECT_EQ(StationLayoutKey(one), StationLayoutKey(swapped));
    Solution s1, s2;
    s1.corners = {{Vec2d{0, 0}}};
    s2.corners = {{Vec2d{0, 0}, Vec2d{1, 1}, Vec2d{2, 2}}};
    Level other = one;
    other.stations[0].end.y = 2.f;
    const Variety v = MeasureVariety({one, moved, other}, {s1, s2});
    EXPECT_EQ(v.boards, 3);
    EXPECT_EQ(v.stationLayouts, 2);
    EXPECT_EQ(v.obstacleLayouts, 1);
    EXPECT_EQ(v.cornersMin, 1);
    EXPECT_EQ(v.cornersMax, 3);
    EXPECT_DOUBLE_EQ(v.cornersMean, 2.0);
    EXPECT_DOUBLE_EQ(v.cornersSpread, 1.0);
}

}  // namespace
}  // namespace td::solver
