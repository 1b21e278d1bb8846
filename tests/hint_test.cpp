// Hints in the real game scene: a press shows one ghost corner once the
// worker has searched, each further press one more, on the board's stops;
// the level is marked as played with hints; a new level starts clean.
#include <gtest/gtest.h>

#include "scene_fixtures.h"

#include <chrono>
#include <thread>

#include "level/stage_manager.h"
#include "play/hint_controller.h"
#include "play/level_entity.h"
#include "play/level_manager.h"

namespace td {
namespace {

class HintTest : public GameSceneTest {
protected:
    LevelEntity* entity = nullptr;
    HintController* hints = nullptr;

    void SetUp() override {
        GameSceneTest::SetUp();
        if (HasFatalFailure()) return;
        entity = scene.FindObjectOfType<LevelEntity>();
        hints = scene.FindObjectOfType<HintController>();
        ASSERT_TRUE(entity && hints);
        scene.RunFrames(2);
    }
    // Frames run on while the worker searches (it works in real time).
    void AwaitSearch() {
        for (int i = 0; i < 3000 && hints->Searching(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            scene.Step();
        }
        ASSERT_FALSE(hints->Searching());
        scene.Step();
    }
    std::vector<Vec3> Ghosts() const {
        std::vector<Vec3> out;
        for (SceneObject* g : hints->Obj().Children()) out.push_back(g->Position());
        return out;
    }
};

TEST_F(HintTest, EachPressShowsOneMoreCornerOfASolution) {
    const Level level = StageManager::Instance().Levels().at(11);  // three paths, three stops
    entity->SetLevel(level);
    scene.RunFrames(3);
    EXPECT_EQ(hints->ShownCount(), 0);

    hints->ShowHint();
    EXPECT_EQ(hints->ShownCount(), 0);  // the frame did not wait for the search
    AwaitSearch();
    ASSERT_EQ(hints->ShownCount(), 1);
    hints->ShowHint();
    scene.Step();
    ASSERT_EQ(hints->ShownCount(), 2);
    // Every corner of this level's shortest answer sits on a stop.
    for (const Vec3& g : Ghosts()) {
        bool onStop = false;
        for (const Vec3& s : level.betweenStations) onStop = onStop || glm::distance(Vec2(g), Vec2(s)) < 0.8f;
        EXPECT_TRUE(onStop) << g.x << ", " << g.y;
    }
    EXPECT_EQ(settings.GetInt(HintController::HintKey(StageManager::Instance().Stage())), 1);

    entity->SetLevel(StageManager::Instance().Levels().at(0));
    scene.RunFrames(2);
    EXPECT_EQ(hints->ShownCount(), 0);
    EXPECT_TRUE(Ghosts().empty());
}

// A finish after a hint was asked for counts as one with hints, for the
// level on the board (a replay of level 3 marks level 3, not the counter's);
// finishing it again from a fresh board without asking clears the mark.
TEST_F(HintTest, AFinishAfterAHintIsStoredForTheLevelOnTheBoard) {
    settings.SetInt("stage_key", 5);
    StageManager::ResetForTests();
    StageManager& sm = StageManager::Instance();
    auto* lm = scene.FindObjectOfType<LevelManager>();
    ASSERT_NE(lm, nullptr);
    lm->PlayLevel(2);
    scene.RunFrames(2);
    hints->ShowHint();
    EXPECT_TRUE(hints->AskedOnThisBoard());
    EXPECT_EQ(settings.GetInt(HintController::HintKey(3), 0), 1);
    EXPECT_EQ(settings.GetInt(HintController::HintKey(6), 0), 0) << "the counter's level was not played";
    lm->HandleFinish();
    EXPECT_TRUE(sm.FinishedOnlyWithHints(2));
    EXPECT_FALSE(sm.FinishedOnlyWithHints(5));

    lm->PlayLevel(2);  // Replay: a new board, nothing asked on it yet
    scene.RunFrames(2);
    EXPECT_FALSE(hints->AskedOnThisBoard());
    lm->HandleFinish();
    EXPECT_FALSE(sm.FinishedOnlyWithHints(2));
    EXPECT_EQ(settings.GetInt(HintController::HintKey(3), 0), 1) << "that a hint was used stays on record";
}

}  // namespace
}  // namespace td
