// Scenes with contexts of their own live side by side: each sees its own
// settings, sound and game state, and a scene nobody watches reports no
// events.
#include <gtest/gtest.h>

#include "audio/audio.h"
#include "core/game_state.h"
#include "files/settings.h"
#include "level/stage_manager.h"
#include "play/board_picture.h"
#include "scene/context.h"
#include "scene/game_events.h"
#include "scene/scene.h"
#include "scene_fixtures.h"

namespace td {
namespace {

TEST(Context, TwoScenesSideBySideKeepTheirOwnState) {
    Settings settingsA, settingsB;
    AudioSystem audioA{AudioBackend::Silent};
    Context a, b;
    a.settings = &settingsA;
    a.audio = &audioA;
    b.settings = &settingsB;
    b.emitsEvents = false;
    GameEvents::ClearRecent();
    {
        Scene first(a);
        GameState::Instance().SetIsRunning(true);
        GameState::Instance().SetFastForward(true);
        GameEvents::Emit("from_first");
        {
            Scene second(b);
            EXPECT_EQ(&Context::Current(), &b);
            EXPECT_EQ(&Settings::Current(), &settingsB);
            EXPECT_EQ(AudioSystem::Current(), nullptr);
            EXPECT_FALSE(GameState::Instance().IsRunning());
            EXPECT_FALSE(GameState::Instance().FastForward());
            GameState::Instance().SetIsRunning(false);
            GameEvents::Emit("from_second");
            second.RunFrames(2);
        }
        // The first scene is current again, its state as it left it.
        EXPECT_EQ(&Settings::Current(), &settingsA);
        EXPECT_EQ(AudioSystem::Current(), &audioA);
        EXPECT_TRUE(GameState::Instance().IsRunning());
        EXPECT_TRUE(GameState::Instance().FastForward());
    }
    ASSERT_EQ(GameEvents::Recent().size(), 1u);
    EXPECT_EQ(GameEvents::Recent()[0]["event"], "from_first");
    // Without a scene, the process's context answers.
    EXPECT_EQ(&Context::Current(), &Context::Process());
}

class LevelPictureTest : public GameSceneTest {};

TEST_F(LevelPictureTest, PicturingABoardLeavesTheRunningGameAlone) {
    scene.RunFrames(3);
    GameState::Instance().SetIsRunning(true);
    GameEvents::ClearRecent();
    const auto& levels = StageManager::Instance().Levels();
    ASSERT_FALSE(levels.empty());
    auto img = RenderLevelPicture(levels[0], 54, 96);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(img->width, 54);
    EXPECT_EQ(img->height, 96);
    EXPECT_EQ(&Context::Current(), &context);
    EXPECT_TRUE(GameState::Instance().IsRunning());
    EXPECT_TRUE(GameEvents::Recent().empty()) << GameEvents::Recent().front().dump();
}

}  // namespace
}  // namespace td
