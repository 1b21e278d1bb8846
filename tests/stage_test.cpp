#include "level/stage_manager.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "base/log.h"
#include "files/resources.h"
#include "files/settings.h"
#include "scene/context.h"
#include "scene/scene.h"

namespace td {
namespace {

namespace fs = std::filesystem;

// Levels told apart by where their only station starts (on the board: the
// game refuses a level with a station off it).
std::vector<Level> NumberedLevels(int n) {
    std::vector<Level> levels(n);
    for (int i = 0; i < n; ++i)
        levels[i].stations.push_back({1, Vec3(float(i % 10) - 4.5f, float(i / 10) - 8.f, 0), Vec3(0, 1, 0)});
    return levels;
}

class StageManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Resources::SetRoot(TD_SOURCE_RESOURCES);  // templates the levels name
        dir_ = fs::path(TD_BIN_DIR) / "stage_test" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        settings_ = std::make_unique<Settings>(SettingsFile());
        context_.settings = settings_.get();
        ServeLevels(NumberedLevels(3));
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path SettingsFile() const { return dir_ / "settings.json"; }

    void ServeText(std::optional<std::string> text) {
        StageManager::SetLevelTextLoader([text](const std::string& resourcePath) -> std::optional<std::string> {
            if (resourcePath != "Json/level/level") return std::nullopt;
            return text;
        });
    }
    void ServeLevels(const std::vector<Level>& levels) {
        levels_ = levels;
        ServeText(WriteLevels(levels));
    }

    // A new process: settings read again from the file, a new instance.
    StageManager& Restart() {
        StageManager::ResetForTests();
        settings_ = std::make_unique<Settings>(SettingsFile());
        context_.settings = settings_.get();
        return StageManager::Instance();
    }

    fs::path dir_;
    std::unique_ptr<Settings> settings_;
    std::vector<Level> levels_;
    // The counter, its level source and its settings are this scene's.
    Context context_;
    Scene scene_{context_};
};

TEST_F(StageManagerTest, FreshSettingsStartAtTheFirstLevel) {
    StageManager& sm = StageManager::Instance();
    EXPECT_EQ(sm.LoadError(), "");
    EXPECT_EQ(sm.Stage(), 1);
    EXPECT_EQ(sm.CurrentStage(), levels_[0]);
    EXPECT_EQ(sm.Levels(), levels_);
}

TEST_F(StageManagerTest, LevelsRepeatPastTheEndWhileTheNumberGrows) {
    ServeLevels(NumberedLevels(16));
    settings_->SetInt("stage_key", 16);
    StageManager& sm = StageManager::Instance();
    EXPECT_EQ(sm.Stage(), 17);
    EXPECT_EQ(sm.CurrentStage(), levels_[0]);
    sm.NextStage();
    EXPECT_EQ(sm.Stage(), 18);
    EXPECT_EQ(sm.CurrentStage(), levels_[1]);
}

TEST_F(StageManagerTest, StoredCounterIsReadOnlyAtCreation) {
    StageManager& sm = StageManager::Instance();
    settings_->SetInt("stage_key", 2);
    EXPECT_EQ(sm.Stage(), 1);
    EXPECT_EQ(Restart().Stage(), 1);  // the change above was never saved
}

TEST_F(StageManagerTest, NextStageIsSavedAtOnce) {
    StageManager::Instance().NextStage();
    StageManager::Instance().NextStage();
    EXPECT_EQ(Settings(SettingsFile()).GetInt("stage_key"), 2);
    StageManager& again = Restart();
    EXPECT_EQ(again.Stage(), 3);
    EXPECT_EQ(again.CurrentStage(), levels_[2]);
}

TEST_F(StageManagerTest, OutOfRangeStoredCounterIsClampedNotTrusted) {
    settings_->SetInt("stage_key", -5);
    StageManager& sm = StageManager::Instance();
    EXPECT_EQ(sm.Stage(), 1);
    EXPECT_EQ(sm.CurrentStage(), levels_[0]);
}

// The counter stops at its documented maximum; a player there still moves
// on through the levels, and nothing on the way overflows.
TEST_F(StageManagerTest, TheCounterSaturatesAtItsMaximumAndPlayGoesOn) {
    const int max = StageManager::kMaxStage;
    EXPECT_EQ(max, 1'000'000'000);
    struct Case {
        int stored;
        int stage;  // Stage() after reading it
    } cases[] = {{max - 1, max}, {max, max + 1}, {max + 1, max + 1}, {INT_MAX - 1, max + 1}, {INT_MAX, max + 1}};
    for (const Case& c : cases) {
        settings_->SetInt("stage_key", c.stored);
        settings_->Save();
        StageManager& sm = Restart();
        EXPECT_EQ(sm.Stage(), c.stage) << "stored " << c.stored;
        std::vector<int> boards;
        for (int i = 0; i < 4; ++i) {
            boards.push_back(sm.CurrentIndex());
            EXPECT_GE(sm.PlayedStage(), 1) << "stored " << c.stored;
            sm.CompleteCurrent(1000);
            EXPECT_LE(sm.Stage(), max + 1) << "stored " << c.stored;
        }
        EXPECT_NE(boards[0], boards[1]) << "stored " << c.stored << ": the board must move on";
        EXPECT_NE(boards[1], boards[2]) << "stored " << c.stored << ": the board must move on";
        EXPECT_EQ(Restart().Stage(), max + 1) << "stored " << c.stored;
    }
}

// With the counter full, replaying the last level goes round to the first,
// as any other replay goes on to the following level; the board does not
// jump to wherever the counter's number points.
TEST_F(StageManagerTest, AtTheFullCounterTheLastLevelReplayedGoesRoundToTheFirst) {
    ServeLevels(NumberedLevels(3));  // the full counter points at level 2 of 3
    settings_->SetInt("stage_key", StageManager::kMaxStage);
    settings_->Save();
    StageManager& sm = Restart();
    ASSERT_EQ(sm.CurrentIndex(), 1);
    ASSERT_TRUE(sm.PlayLevel(2));
    ASSERT_FALSE(sm.OnFrontier());
    EXPECT_TRUE(sm.CompleteCurrent(1000));
    EXPECT_EQ(sm.CurrentIndex(), 0);
    EXPECT_EQ(sm.Stage(), StageManager::kMaxStage + 1);
}

TEST_F(StageManagerTest, OnlyOneMeansTutorialFinished) {
    struct Case {
        std::optional<int> stored;
        bool finished;
    };
    const Case cases[] = {{std::nullopt, false}, {0, false}, {1, true}, {2, false}, {-1, false}};
    for (const Case& c : cases) {
        settings_->DeleteKey("tutorial_finish");
        if (c.stored) settings_->SetInt("tutorial_finish", *c.stored);
        EXPECT_EQ(StageManager::Instance().IsTutorialFinish(), c.finished) << (c.stored ? *c.stored : -999);
    }
}

TEST_F(StageManagerTest, TutorialFlagWaitsForTheNextSave) {
    StageManager& sm = StageManager::Instance();
    sm.SetTutorialFinish();
    EXPECT_TRUE(sm.IsTutorialFinish());
    EXPECT_FALSE(Settings(SettingsFile()).HasKey("tutorial_finish"));
    sm.NextStage();
    EXPECT_EQ(Settings(SettingsFile()).GetInt("tutorial_finish"), 1);
}

// A file that cannot be read, or whose level on the board cannot be played.
TEST_F(StageManagerTest, BadLevelFileLeavesNoLevelAndSaysWhere) {
    struct Case {
        std::optional<std::string> text;
        const char* error;
        int stored = 0;  // "stage_key": the level on the board is this + 1
    };
    const Case cases[] = {
        {std::nullopt, "Json/level/level: level file missing"},
        {"[]", "Json/level/level: at $: the level list holds no level"},
        {"[{\"stations\": [", "Json/level/level: byte "},
        {R"([{"stations":[{"type":[1]}]}])", "Json/level/level: at $[0].stations[0].type: "},
        {R"([{"stations":[{"type":1}]}, {"stations":[{"type":[1]}]}])",
         "Json/level/level: at $[1].stations[0].type: ", 1},
        // A list cut short is refused whichever level is on the board.
        {R"([{"stations":[{"type":1}]}, {"stations":[{"type":1}]})", "Json/level/level: byte ", 0},
        // Read, but no board can be laid out from it.
        {R"([{"stations":[{"type":1}]}, {"stations":[]}])", "Json/level/level: level 2: stations: no station pair", 1},
        {R"([{"stations":[{"type":1}],"obstacles":[{"type":"Cactus"}]}])",
         "Json/level/level: level 1: obstacles[0].type: no obstacle template \"Prefab/Obstacles/Cactus\""},
        {R"([{"stations":[{"type":1}]}, {"stations":[{"type":7}]}])",
         "Json/level/level: level 2: stations[0].type: path number 7 has no template \"Prefab/Train07\"", 1},
        {R"([{"stations":[{"type":2},{"type":1},{"type":2}]}])",
         "Json/level/level: level 1: stations[2].type: path number 2 is already used by stations[0]"},
    };
    for (const Case& c : cases) {
        ServeText(c.text);
        settings_->SetInt("stage_key", c.stored);
        StageManager::ResetForTests();
        LogCapture log;
        StageManager& sm = StageManager::Instance();
        EXPECT_EQ(sm.LoadError().rfind(c.error, 0), 0u) << sm.LoadError();
        EXPECT_TRUE(log.Contains(sm.LoadError()));
        EXPECT_TRUE(sm.Levels().empty());
        EXPECT_TRUE(sm.CurrentStage().stations.empty());
        EXPECT_EQ(sm.Count(), 0);
        EXPECT_EQ(sm.Stage(), c.stored + 1);
    }
}

// Levels are read as they come up: a broken level later in the file does
// not stop the one on the board, and is refused, with its line, when play
// reaches it; the level select still shows the others.
TEST_F(StageManagerTest, ALaterBrokenLevelIsRefusedWhenItComesUp) {
    std::string text = WriteLevels(NumberedLevels(3));
    text.replace(text.rfind("\"type\": 1"), 9, "\"type\": 9");  // level 3: a path number past the range
    ServeText(text);
    StageManager::ResetForTests();
    LogCapture log;
    StageManager& sm = StageManager::Instance();
    ASSERT_EQ(sm.LoadError(), "");
    std::string why;
    EXPECT_TRUE(sm.CurrentPlayable(why));
    EXPECT_FALSE(log.Contains("level 3"));
    sm.CompleteCurrent(1000);
    EXPECT_TRUE(sm.CurrentPlayable(why));
    sm.CompleteCurrent(1000);
    EXPECT_FALSE(sm.CurrentPlayable(why));
    EXPECT_EQ(why.rfind("Json/level/level: level 3: ", 0), 0u) << why;
    EXPECT_TRUE(log.Contains(why));
    EXPECT_TRUE(sm.CurrentStage().stations.empty());
    EXPECT_EQ(sm.Count(), 3);
    EXPECT_NE(sm.LevelAt(1), nullptr);
    EXPECT_EQ(sm.LevelAt(2), nullptr);
}

}  // namespace
}  // namespace td

namespace td {
namespace {

class ProgressTest : public StageManagerTest {};

// Replaying any earlier level (or the one just done) leaves the counter
// where it was; only the level the counter points at advances it.
TEST_F(ProgressTest, ReplayingNeverMovesTheStoredProgressBack) {
    ServeLevels(NumberedLevels(5));
    settings_->SetInt("stage_key", 3);
    settings_->Save();
    ASSERT_EQ(Restart().CurrentIndex(), 3);
    EXPECT_FALSE(StageManager::Instance().PlayLevel(4)) << "a level not reached yet is locked";
    for (int replay : {0, 2, 1}) {
        StageManager& sm = Restart();
        ASSERT_TRUE(sm.PlayLevel(replay));
        EXPECT_FALSE(sm.OnFrontier());
        EXPECT_EQ(sm.PlayedStage(), replay + 1);
        sm.CompleteCurrent(1000);
        EXPECT_EQ(sm.CurrentIndex(), replay + 1) << "the board goes on with the following level";
        EXPECT_EQ(Restart().Stage(), 4) << "after replaying level " << replay + 1;
    }
    StageManager& again = Restart();
    ASSERT_TRUE(again.PlayLevel(3));
    EXPECT_TRUE(again.OnFrontier());
    again.CompleteCurrent(1000);
    EXPECT_EQ(Restart().Stage(), 5);
}

TEST_F(ProgressTest, LevelStatesFollowTheStoredCounter) {
    ServeLevels(NumberedLevels(4));
    const LevelState D = LevelState::Done, N = LevelState::Next, L = LevelState::Locked;
    struct Case {
        int stored;
        std::vector<LevelState> states;
    } cases[] = {
        {0, {N, L, L, L}},
        {2, {D, D, N, L}},
        {4, {D, D, D, D}},  // the pack is done
        {9, {D, D, D, D}},  // counted on past the pack
    };
    for (const Case& c : cases) {
        settings_->SetInt("stage_key", c.stored);
        settings_->Save();
        StageManager& sm = Restart();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(sm.StateOf(i), c.states[i]) << "stage_key " << c.stored << ", level " << i + 1;
            EXPECT_EQ(sm.PlayLevel(i), c.states[i] != L) << "stage_key " << c.stored << ", level " << i + 1;
        }
    }
}

TEST_F(ProgressTest, BestTimeIsKeptAcrossRestartsAndOnlyImproves) {
    ServeLevels(NumberedLevels(3));
    StageManager& sm = Restart();
    EXPECT_EQ(sm.BestTimeMs(0), -1);
    sm.CompleteCurrent(12500);
    EXPECT_EQ(Restart().BestTimeMs(0), 12500);
    for (auto [ms, best] : {std::pair{20000, 12500}, std::pair{9000, 9000}, std::pair{9500, 9000}}) {
        StageManager& s = Restart();
        ASSERT_TRUE(s.PlayLevel(0));
        s.CompleteCurrent(ms);
        EXPECT_EQ(Restart().BestTimeMs(0), best) << "after a run of " << ms << " ms";
    }
    EXPECT_EQ(Restart().TotalBestMs(), -1) << "not every level has a time yet";
}

// The level select's hint mark: on while every finish of a level used
// hints; one finish without them clears it for good. Each finish is a
// separate run (the stored settings read again).
TEST_F(ProgressTest, HintMarkStaysUntilAFinishWithoutHints) {
    const bool H = true, C = false;  // a finish with hints, a clean one
    struct Case {
        std::vector<bool> finishes;
        bool marked;
    } cases[] = {
        {{}, false}, {{H}, true}, {{H, H}, true}, {{C}, false}, {{H, C}, false}, {{C, H}, false}, {{H, C, H, H}, false},
    };
    for (const Case& c : cases) {
        std::string seq;
        for (bool h : c.finishes) seq += h ? 'H' : 'C';
        fs::remove(SettingsFile());
        Restart();
        for (bool withHints : c.finishes) {
            StageManager& sm = Restart();
            ASSERT_TRUE(sm.PlayLevel(0));
            sm.CompleteCurrent(4000, withHints);
        }
        StageManager& sm = Restart();
        EXPECT_EQ(sm.FinishedOnlyWithHints(0), c.marked) << "finishes " << seq;
        EXPECT_FALSE(sm.FinishedOnlyWithHints(1)) << "finishes " << seq << ": only the level finished is marked";
    }
    // A mark on a level the counter has not passed (a hand-edited or
    // reset counter) is not shown: only done levels carry one.
    settings_->SetInt("hint_finish_3", 1);
    settings_->SetInt("stage_key", 1);
    settings_->Save();
    EXPECT_FALSE(Restart().FinishedOnlyWithHints(2));
}

// The last level of the pack: the counter goes on past it (the closing
// screen comes next); its number keeps counting as before.
TEST_F(ProgressTest, CompletingTheLastLevelEndsThePackAndKeepsCounting) {
    ServeLevels(NumberedLevels(2));
    settings_->SetInt("stage_key", 1);
    settings_->Save();
    StageManager& sm = Restart();
    EXPECT_TRUE(sm.CompleteCurrent(3000));
    EXPECT_EQ(sm.Stage(), 3);
    EXPECT_EQ(sm.CurrentIndex(), 0);
    EXPECT_EQ(sm.LevelNumber(), 1);
    EXPECT_FALSE(sm.CompleteCurrent(3000));
    EXPECT_EQ(Restart().Stage(), 4);
}

}  // namespace
}  // namespace td
