#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "collector/event_schema.h"
#include "collector/outbox.h"
#include "temp_files.h"

namespace {

namespace fs = std::filesystem;
using td::collector::Outbox;
using td::collector::OutboxConfig;

std::string Start(int stage, double ts) {
    return "{\"ts\":" + std::to_string(ts) + ",\"name\":\"game_start\",\"params\":{\"stage\":" + std::to_string(stage) +
           "}}";
}

std::vector<std::string> Queued(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("batch-", 0) == 0) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> lines;
    for (const auto& f : files) {
        std::ifstream in(f);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    return lines;
}

const double kNow = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - 100;

// Offline for long: the outbox keeps the newest events up to its bound and
// says how many of the oldest it dropped.
TEST(Outbox, OfflineItKeepsTheNewestAndCountsWhatItDropped) {
    const fs::path dir = td_test::TempDir("outbox_bound");
    OutboxConfig cfg;
    cfg.url = "http://127.0.0.1:9/v1/events";  // nothing listens there
    cfg.dir = dir;
    cfg.installation = "testinstall";
    cfg.batchEvents = 10;
    cfg.maxEvents = 25;
    cfg.backoffSeconds = 0.05;
    Outbox box(cfg);
    for (int i = 1; i <= 60; ++i) box.Add(Start(i, kNow + i));
    for (int i = 0; i < 100 && box.Counts().dropped < 40; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    box.Stop();
    EXPECT_EQ(box.Counts().dropped, 40);
    const auto left = Queued(dir);
    ASSERT_EQ(left.size(), 20u);
    EXPECT_EQ(left.front(), Start(41, kNow + 41));
    EXPECT_EQ(left.back(), Start(60, kNow + 60));
    std::ifstream counts(dir / "counts.json");
    std::string text((std::istreambuf_iterator<char>(counts)), {});
    EXPECT_NE(text.find("\"dropped\":40"), std::string::npos) << text;
}

// An event the collector would refuse is not queued (it would hold back
// its whole batch); the rest are, and a line cut by a kill stays on a line
// of its own.
TEST(Outbox, QueuesOnlyWhatTheCollectorTakesAndSurvivesACutLine) {
    const fs::path dir = td_test::TempDir("outbox_schema");
    td_test::WriteFile(dir / "queue.jsonl", "{\"ts\":1,\"name\":\"game_st");
    OutboxConfig cfg;
    cfg.url = "http://127.0.0.1:9/v1/events";
    cfg.dir = dir;
    cfg.installation = "testinstall";
    cfg.batchSeconds = 1000;
    {
        Outbox box(cfg);
        box.Add("{\"ts\":" + std::to_string(kNow) + ",\"name\":\"no_such_event\",\"params\":{}}");
        box.Add(Start(3, kNow));
        EXPECT_EQ(box.Counts().refused, 1);
        box.Stop();
    }
    // The cut line is no event: the sender may already have sealed it alone
    // and dropped it. Whatever came after it is a line of its own.
    const std::string cut = "{\"ts\":1,\"name\":\"game_st";
    const auto lines = Queued(dir);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), Start(3, kNow));
    for (const auto& l : lines) EXPECT_TRUE(l == cut || l == Start(3, kNow)) << l;
}

TEST(Outbox, InstallationIdIsMadeOnceAndKept) {
    const fs::path dir = td_test::TempDir("outbox_id");
    const std::string id = Outbox::InstallationId(dir);
    EXPECT_TRUE(td::collector::ValidId(id, 8)) << id;
    EXPECT_EQ(Outbox::InstallationId(dir), id);
}

}  // namespace
