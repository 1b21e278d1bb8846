#pragma once
// Headless scenes shared by the scene tests.
#include <gtest/gtest.h>

#include <string>

#include "analytics/statistics_controller.h"
#include "audio/audio.h"
#include "core/game_state.h"
#include "draw/camera.h"
#include "draw/canvas.h"
#include "files/resources.h"
#include "files/settings.h"
#include "level/stage_manager.h"
#include "scene/input.h"
#include "scene/scene.h"
#include "sounds/audio_manager.h"

namespace td {

// An empty board: the main camera (with the audio manager on it) and silent
// audio advanced with the scene clock.
class BoardSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        Resources::SetRoot(TD_SOURCE_RESOURCES);
        AudioSystem::SetCurrent(&audio);
        SceneObject* cam = scene.CreateObject("Main Camera");
        cam->tag = "MainCamera";
        cam->localPosition = {0, 0, -10};
        cam->AddComponent<Camera>();
        sounds = cam->AddComponent<AudioManager>();
        scene.onFrameBegin += [this] { audio.Update(scene.time().deltaTime); };
    }
    void TearDown() override { AudioSystem::SetCurrent(nullptr); }

    AudioSystem audio{AudioBackend::Silent};
    Scene scene;
    AudioManager* sounds = nullptr;
};

// The real game scene with settings in memory (nothing touches the disk).
// Derived SetUps call this one first and stop on a fatal failure.
class GameSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        Resources::SetRoot(TD_SOURCE_RESOURCES);
        Settings::SetCurrent(&settings);
        StageManager::ResetForTests();
        StatisticsController::ResetForTests();
        AudioSystem::SetCurrent(&audio);
        Screen::Set(540, 960);
        GameState::Instance().SetIsRunning(false);
        scene.onFrameBegin += [this] { audio.Update(scene.time().deltaTime); };
        std::string error;
        ASSERT_TRUE(Resources::LoadScene("Scenes/Game", scene, &error)) << error;
    }
    void TearDown() override {
        scene.ClearAll();
        Screen::Set(540, 960);
        GameState::Instance().SetIsRunning(false);
        StatisticsController::ResetForTests();
        StageManager::ResetForTests();
        AudioSystem::SetCurrent(nullptr);
        Settings::SetCurrent(nullptr);
    }

    Settings settings;
    AudioSystem audio{AudioBackend::Silent};
    Scene scene;
};

// Press and release on the centre of a UI object, as a finger would.
inline void ClickUi(Scene& scene, const std::string& path) {
    auto at = UiObjectScreenPoint(scene, path);
    ASSERT_TRUE(at.has_value()) << path;
    scene.input().pointer = {*at, true, true};
    scene.Step();
    scene.input().pointer = {*at, false, true};
    scene.Step();
}

}  // namespace td
