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
#include "solver/script.h"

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
    for (Style style : {Style::Rim, Style::Inside, Style::Wall, Style::Gate, Style::Maze, Style::Four, Style::Lone}) {
        SCOPED_TRACE(StyleName(style));
        ASSERT_EQ(StyleFromName(StyleName(style)), style);
        const std::vector<Generated> boards = Make(style, 3);
        ASSERT_EQ(boards.size(), 3u);
        for (const Generated& b : boards) {
            EXPECT_TRUE(b.solution.solved);
            EXPECT_GT(b.solution.cornerCount, 0);
            EXPECT_TRUE(CheckLevels({b.level}).empty());
            if (style == Style::Four) {
                EXPECT_EQ(b.level.stations.size(), 4u);
            }
            if (style == Style::Lone) {
                // Proven again here: the named road can hold the cove's stop, every other one cannot.
                ASSERT_EQ(b.loneStop, 0);
                Board board;
                ASSERT_TRUE(MakeBoard(b.level, shapes, sizes, board, nullptr));
                Options o = ProofSearch();
                o.accept = [&](const Solution& s) { return MakeScript(board, s).ok; };
                const std::vector<Solution> per = RoadsThatCanHold(board, 0, o);
                EXPECT_EQ(OnlyRoad(per), b.loneRoad);
                EXPECT_EQ(PathAtStop(board, b.solution, 0), b.loneRoad);
                for (size_t p = 0; p < per.size(); ++p)
                    if (static_cast<int>(p) != b.loneRoad) {
                        EXPECT_TRUE(per[p].searchedAll) << per[p].reason;
                    }
            }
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

// A mirror image is kept only when both its station and its obstacle layout
// are new: a board symmetric left to right has no new mirror, and a variant
// already in the set is dropped.
TEST_F(GenerateStylesTest, MirrorImagesAreKeptOnlyWhenTheirLayoutsAreNew) {
    Level lopsided;
    lopsided.stations = {{1, Vec3(-3.5f, -6.0f, 0), Vec3(3.5f, 6.8f, 0)}, {2, Vec3(-4.f, 3.4f, 0), Vec3(0, -6.f, 0)}};
    lopsided.obstacles = {{"Rock", Vec3(1.2f, 2.3f, 0)}};
    lopsided.betweenStations = {Vec3(-1.f, 0.5f, 0)};
    const std::vector<Variant> all = NewVariants(lopsided, {lopsided});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].how, "mirror");
    EXPECT_EQ(all[0].level.stations[0].start, Vec3(3.5f, -6.0f, 0));
    EXPECT_EQ(all[1].level.stations[0].start, Vec3(-3.5f, 6.8f, 0)) << "flipped about the station area's middle";
    EXPECT_EQ(all[2].level.obstacles[0].position, Vec3(-1.2f, -1.5f, 0));
    for (const Variant& v : all) EXPECT_TRUE(CheckLevels({v.level}).empty()) << v.how;

    Level symmetric;
    symmetric.stations = {{1, Vec3(-3.f, -6.f, 0), Vec3(3.f, -6.f, 0)}};
    symmetric.obstacles = {{"Rock", Vec3(0, -4.f, 0)}};
    const std::vector<Variant> sym = NewVariants(symmetric, {symmetric});
    ASSERT_EQ(sym.size(), 1u) << "its mirror is itself, and the turn is the flip";
    EXPECT_EQ(sym[0].how, "flip");

    // The mirror already in the pack: only the flip and the turn are new.
    const std::vector<Variant> rest = NewVariants(lopsided, {lopsided, all[0].level});
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].how, "flip");
}

}  // namespace
}  // namespace td::solver
