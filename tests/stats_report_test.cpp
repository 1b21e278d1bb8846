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

}  // namespace
