#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "report.h"

namespace {

namespace fs = std::filesystem;

// Three players over eight days (tests/fixtures/stats_small): p1 comes back
// the next day to finish level 3, p2 replays level 2 after a long pause and
// returns on day 7, p3 plays once.
std::vector<fs::path> SmallFixture() {
    const fs::path dir = fs::path(TD_TEST_DIR) / "fixtures" / "stats_small";
    return {dir / "p1.jsonl", dir / "p2.jsonl", dir / "p3.jsonl"};
}

const std::vector<std::string>& RowOf(const stats::Table& t, const std::string& key) {
    for (const auto& row : t.rows)
        if (!row.empty() && row[0] == key) return row;
    static const std::vector<std::string> kNone;
    ADD_FAILURE() << "no row " << key << " in " << t.title;
    return kNone;
}

TEST(StatsReport, FunnelCountsAReturningPlayerOncePerLevel) {
    stats::Report r;
    std::string error;
    ASSERT_TRUE(stats::ReadSources(SmallFixture(), r, error)) << error;
    const stats::Tables t = stats::MakeTables(r);
    // level, players who started it, players who finished it, completion
    const std::vector<std::vector<std::string>> want = {
        {"1", "3", "3", "100.0%"}, {"2", "3", "2", "66.7%"}, {"3", "2", "2", "100.0%"}, {"4", "2", "0", "0.0%"}};
    for (const auto& w : want) {
        const auto& row = RowOf(t.levels, w[0]);
        ASSERT_GE(row.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(row.begin(), row.begin() + 4), w) << "level " << w[0];
    }
}

// Figures worked out by hand from the three files (see the comment above).
TEST(StatsReport, SessionsPeriodRetentionAndVariantsMatchTheFixture) {
    stats::Report r;
    std::string error;
    ASSERT_TRUE(stats::ReadSources(SmallFixture(), r, error)) << error;
    EXPECT_EQ(r.players, 3);
    EXPECT_EQ(r.sessions, 6);  // p1: 2 (next day), p2: 3 (a 48-minute pause, day 7), p3: 1
    EXPECT_EQ(stats::Period(r), "2026-12-01 10:00 to 2026-12-08 08:00 UTC (6.9 days)");
    const stats::Totals sum = stats::TotalsOf(r);
    EXPECT_EQ(sum.playerStarts, 10);
    EXPECT_EQ(sum.playerFinishes, 7);
    EXPECT_EQ(sum.d1, 1);  // p1
    EXPECT_EQ(sum.d1Eligible, 3);
    EXPECT_EQ(sum.d7, 1);  // p2
    EXPECT_EQ(sum.d7Eligible, 3);
    const stats::Tables t = stats::MakeTables(r);
    EXPECT_EQ(RowOf(t.variants, "A"),
              (std::vector<std::string>{"A", "1", "2", "2.00", "75.0%", "100.0% of 1", "0.0% of 1"}));
    EXPECT_EQ(RowOf(t.variants, "B"),
              (std::vector<std::string>{"B", "2", "4", "2.00", "66.7%", "0.0% of 2", "50.0% of 2"}));
}

// A player whose first day is the period's last cannot have come back yet:
// they are left out of retention rather than counted as lost.
TEST(StatsReport, RetentionLeavesOutPlayersTooNewToReturn) {
    stats::Report r;
    stats::ReadPlayerLog(
        "{\"ts\":1796119200,\"name\":\"game_start\",\"params\":{\"stage\":1}}\n"
        "{\"ts\":1796205600,\"name\":\"game_start\",\"params\":{\"stage\":2}}\n",
        r);
    stats::ReadPlayerLog("{\"ts\":1796205700,\"name\":\"game_start\",\"params\":{\"stage\":1}}\n", r);
    stats::FinishRetention(r);
    const stats::Totals sum = stats::TotalsOf(r);
    EXPECT_EQ(sum.d1, 1);
    EXPECT_EQ(sum.d1Eligible, 1);
    EXPECT_EQ(sum.d7Eligible, 0);
    EXPECT_EQ(r.sessions, 3);
}

}  // namespace
