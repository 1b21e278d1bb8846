// Typed game events: the line in the stream is the one a named event with
// the same fields writes, and typed listeners get the value in their turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play/level_manager.h"
#include "scene/context.h"
#include "scene/game_events.h"
#include "scene/scene.h"
#include "scene_fixtures.h"

namespace td {
namespace {

class GameEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameEvents::ClearListeners();
        GameEvents::ClearRecent();
    }
    void TearDown() override { GameEvents::ClearListeners(); }
};

TEST_F(GameEventsTest, ATypedEventWritesTheNamedLineAndReachesItsListenersInOrder) {
    std::vector<std::string> calls;
    GameEvents::AddListener([&](const nlohmann::json& e) { calls.push_back("line " + e.value("event", "")); });
    GameEvents::Listen<event::LevelStart>(
        [&](const event::LevelStart& e) { calls.push_back("start " + std::to_string(e.stage)); });
    GameEvents::Listen<event::NextLevel>(
        [&](const event::NextLevel& e) { calls.push_back("next " + std::to_string(e.stage)); });
    GameEvents::Listen<event::LevelStart>([&](const event::LevelStart&) { calls.push_back("start again"); });

    GameEvents::Emit(event::LevelStart{7});
    GameEvents::Emit(event::kLevelStart, {{"stage", 7}});  // by name: lines only
    GameEvents::Emit(event::NextLevel{8});
    EXPECT_EQ(calls, (std::vector<std::string>{"line level_start", "start 7", "start again", "line level_start",
                                               "line next_level", "next 8"}));

    const auto& recent = GameEvents::Recent();
    ASSERT_EQ(recent.size(), 3u);
    nlohmann::json typed = recent[0], named = recent[1];
    EXPECT_EQ(typed.dump(), named.dump());  // same fields, same stamps within one frame
    EXPECT_EQ(typed["stage"], 7);
    EXPECT_EQ(recent[2]["event"], "next_level");
}

TEST_F(GameEventsTest, AQuietSceneReachesNoTypedListener) {
    int heard = 0;
    GameEvents::Listen<event::LevelFinished>([&](const event::LevelFinished&) { ++heard; });
    Context quiet;
    quiet.emitsEvents = false;
    {
        Scene scene(quiet);
        GameEvents::Emit(event::LevelFinished{1});
    }
    EXPECT_EQ(heard, 0);
    GameEvents::Emit(event::LevelFinished{1});
    EXPECT_EQ(heard, 1);
}

// The game's own level start carries the stage it writes in the line.
class LevelEventsTest : public GameSceneTest {
protected:
    void TearDown() override {
        GameEvents::ClearListeners();
        GameSceneTest::TearDown();
    }
};

TEST_F(LevelEventsTest, ALevelStartCarriesTheStageOfItsLine) {
    settings.SetInt(keys::kStage, 4);
    StageManager::ResetForTests();
    scene.RunFrames(2);
    std::vector<int> starts;
    GameEvents::Listen<event::LevelStart>([&](const event::LevelStart& e) { starts.push_back(e.stage); });
    GameEvents::ClearRecent();
    auto* lm = scene.FindObjectOfType<LevelManager>();
    ASSERT_NE(lm, nullptr);
    lm->PlayLevel(2);
    scene.RunFrames(2);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], 3);  // an earlier level: its own number, not the counter's
    bool lined = false;
    for (const auto& e : GameEvents::Recent())
        if (e.value("event", "") == event::kLevelStart) lined = e.value("stage", -1) == starts[0];
    EXPECT_TRUE(lined);
}

}  // namespace
}  // namespace td
