// Scenes with contexts of their own live side by side: each sees its own
// settings, sound, game state and screen, and a scene nobody watches
// reports no events.
#include <gtest/gtest.h>

#include "audio/audio.h"
#include "core/game_state.h"
#include "draw/camera.h"
#include "files/settings.h"
#include "files/stored_keys.h"
#include "level/stage_manager.h"
#include "platform/frontend.h"
#include "play/board_picture.h"
#include "scene/context.h"
#include "scene/game_events.h"
#include "scene/scene.h"
#include "scene_fixtures.h"
#include "ui/player_settings.h"

namespace td {
namespace {

TEST(Context, TwoScenesSideBySideKeepTheirOwnState) {
    // Settings, audio and contexts are declared before the scenes, so they outlive the scenes that
    // point to them.
    Settings settingsA, settingsB;
    AudioSystem audioA{AudioBackend::Silent};
    Context a, b;
    a.settings = &settingsA;
    a.audio = &audioA;
    // b.audio is left unset, and the second scene must then see no audio system at all instead of
    // falling back to the first scene's.
    b.settings = &settingsB;
    b.emitsEvents = false;
    // The history is read again after both scenes are gone, so events left by earlier tests have
    // to be cleared first.
    GameEvents::ClearRecent();
    {
        Scene first(a);
        GameState::Instance().SetIsRunning(true);
        GameState::Instance().SetFastForward(true);
        GameEvents::Emit("from_first");
        {
            // Creating a scene makes its context the current one and destroying it brings back the
            // one before, so nested blocks give each scene its turn.
            Scene second(b);
            EXPECT_EQ(&Context::Current(), &b);
            EXPECT_EQ(&Settings::Current(), &settingsB);
            EXPECT_EQ(AudioSystem::Current(), nullptr);
            // The first scene set both flags to true, so false here shows a separate game state
            // and not a shared one.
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

// The object carries the main camera tag and belongs to the scene; callers get a borrowed pointer
// that lasts as long as the scene does.
Camera* AddCamera(Scene& scene) {
    SceneObject* o = scene.CreateObject("Main Camera");
    o->tag = "MainCamera";
    return o->AddComponent<Camera>();
}

TEST(Context, EachSceneLaysOutForItsOwnScreen) {
    // A copy and not a reference, so the comparison at the end would notice a change.
    const ScreenMetrics process = Context::Process().screen;
    Context a, b;
    Scene first(a);
    Camera* camA = AddCamera(first);
    // Screen::Set writes to the current context, here a, because the second scene does not exist
    // yet.
    Screen::Set(1080, 1920);
    {
        Scene second(b);
        Camera* camB = AddCamera(second);
        EXPECT_EQ(int{Screen::width}, 540);  // a new context's screen, not the first scene's
        Screen::Set(800, 400);
        Screen::safeArea = Vec4(0, 10, 800, 380);
        // 800 / 400 gives an aspect of 2, and the world origin falls in the middle of the width,
        // at x 400.
        EXPECT_FLOAT_EQ(camB->Aspect(), 2.f);
        EXPECT_EQ(camB->WorldToScreenPoint({0, 0, 0}).x, 400.f);
    }
    EXPECT_EQ(a.screen.width, 1080);
    EXPECT_EQ(a.screen.height, 1920);
    const Vec4 safe = Screen::safeArea;
    // Setting the size also made the safe area cover the whole 1080 by 1920 screen, and the
    // smaller area set in the second scene has not replaced it.
    EXPECT_EQ(safe.z, 1080.f);
    EXPECT_EQ(safe.w, 1920.f);
    // 1080 / 1920 = 0.5625, and half of 1920 puts the origin at y 960. The first camera follows
    // its own screen again.
    EXPECT_FLOAT_EQ(camA->Aspect(), 0.5625f);
    EXPECT_EQ(camA->WorldToScreenPoint({0, 0, 0}).y, 960.f);
    EXPECT_EQ(b.screen.width, 800);
    EXPECT_EQ(b.screen.safeArea.y, 10.f);
    // Neither touched the program's screen.
    EXPECT_EQ(Context::Process().screen.width, process.width);
    EXPECT_EQ(Context::Process().screen.height, process.height);
}

TEST(Context, EachSceneCountsItsOwnStages) {
    Resources::SetRoot(TD_SOURCE_RESOURCES);
    Settings settingsA, settingsB;
    // The stored number is one less than the stage shown: 4 reads back as stage 5, and 1 as stage
    // 2.
    settingsA.SetInt(keys::kStage, 4);
    settingsB.SetInt(keys::kStage, 1);
    Context a, b;
    a.settings = &settingsA;
    b.settings = &settingsB;
    Scene first(a);
    StageManager& mine = StageManager::Instance();
    // Fatal, because the stages used below must exist and must not be the last level.
    ASSERT_GT(mine.Count(), 6);
    EXPECT_EQ(mine.Stage(), 5);
    {
        Scene second(b);
        StageManager& theirs = StageManager::Instance();
        EXPECT_NE(&theirs, &mine);
        EXPECT_EQ(theirs.Stage(), 2);
        EXPECT_FALSE(theirs.CompleteCurrent(1000));  // not the last level
        // Completing moves the second scene from stage 2 to 3 and stores 2 in its own settings.
        EXPECT_EQ(theirs.Stage(), 3);
        EXPECT_EQ(settingsB.GetInt(keys::kStage, 0), 2);
    }
    EXPECT_EQ(&StageManager::Instance(), &mine);
    EXPECT_EQ(mine.Stage(), 5);
    // -1 means that no time has been recorded.
    EXPECT_EQ(mine.BestTimeMs(1), -1);  // the other scene's finish is not this one's
    EXPECT_EQ(settingsA.GetInt(keys::kStage, 0), 4);
}

TEST(Context, EachSceneHasThePlayerSettingsOfItsOwnSettings) {
    Settings settingsA, settingsB;
    settingsA.SetInt(keys::kVolume, 30);
    settingsB.SetInt(keys::kVolume, 70);
    Context a, b;
    a.settings = &settingsA;
    b.settings = &settingsB;
    Scene first(a);
    EXPECT_EQ(PlayerSettings::Current().volume, 30);
    {
        Scene second(b);
        EXPECT_EQ(PlayerSettings::Current().volume, 70);
        // Change takes a whole set of settings, so the test edits a copy of the current one; the
        // new volume must reach settingsB and leave settingsA at 30.
        PlayerSettings changed = PlayerSettings::Current();
        changed.volume = 90;
        PlayerSettings::Change(changed);
        EXPECT_EQ(settingsB.GetInt(keys::kVolume, 0), 90);
    }
    EXPECT_EQ(PlayerSettings::Current().volume, 30);
    EXPECT_EQ(settingsA.GetInt(keys::kVolume, 0), 30);
}

TEST(Context, WindowHooksAnswerForTheRunningScene) {
    Context a, b;
    // Declared outside the inner block because the first scene's hook refers to it and is called
    // after the second scene has ended.
    int escapes = 0;
    Scene first(a);
    WindowHooks::onEscape = [&] { ++escapes; };
    {
        Scene second(b);
        // A new context starts with empty hooks and does not inherit those of the scene around it.
        EXPECT_FALSE(WindowHooks::onEscape);  // Escape would quit here
        bool focused = false;
        WindowHooks::onFocus = [&](bool f) { focused = f; };
        WindowHooks::onFocus(true);
        EXPECT_TRUE(focused);
    }
    ASSERT_TRUE(WindowHooks::onEscape);
    WindowHooks::onEscape();
    EXPECT_EQ(escapes, 1);
    EXPECT_FALSE(WindowHooks::onFocus);  // the second scene's went with it
    EXPECT_FALSE(Context::Process().Get<WindowHookSet>().onEscape);
}

// The game's menus hook themselves into their own scene's window answers
// and leave none behind.
TEST_F(GameSceneTest, MenusHookEscapeIntoTheirOwnContextOnly) {
    EXPECT_TRUE(context.Get<WindowHookSet>().onEscape);
    EXPECT_TRUE(context.Get<WindowHookSet>().onFullscreenToggled);
    EXPECT_FALSE(Context::Process().Get<WindowHookSet>().onEscape);
    // Removing the objects must also take away the hooks they set, or Escape would call into menus
    // that no longer exist.
    scene.ClearAll();
    EXPECT_FALSE(context.Get<WindowHookSet>().onEscape);
}

class LevelPictureTest : public GameSceneTest {};

TEST_F(LevelPictureTest, PicturingABoardLeavesTheRunningGameAlone) {
    scene.RunFrames(3);
    GameState::Instance().SetIsRunning(true);
    // Cleared after the game has started, so anything recorded from here on comes from drawing the
    // picture.
    GameEvents::ClearRecent();
    const auto& levels = StageManager::Instance().Levels();
    ASSERT_FALSE(levels.empty());
    auto img = RenderLevelPicture(levels[0], 54, 96);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(img->width, 54);
    EXPECT_EQ(img->height, 96);
    // The picture must leave the game's context current, its running flag set and its event list
    // empty, or a thumbnail would disturb play.
    EXPECT_EQ(&Context::Current(), &context);
    EXPECT_TRUE(GameState::Instance().IsRunning());
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(GameEvents::Recent().empty()) << GameEvents::Recent().front().dump();
}

}  // namespace
}  // namespace td
