#pragma once
// Headless scenes shared by the scene tests.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "analytics/statistics_controller.h"
#include "audio/audio.h"
#include "core/game_state.h"
#include "draw/camera.h"
#include "draw/canvas.h"
#include "files/resources.h"
#include "files/settings.h"
#include "level/stage_manager.h"
#include "scene/context.h"
#include "scene/input.h"
#include "scene/scene.h"
#include "sdk/services.h"
#include "sounds/audio_manager.h"
#include "ui/player_settings.h"

namespace td {

// An empty board: the main camera (with the audio manager on it) and silent
// audio advanced with the scene clock.
class BoardSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        Resources::SetRoot(TD_SOURCE_RESOURCES);
        context.audio = &audio;
        SceneObject* cam = scene.CreateObject("Main Camera");
        cam->tag = "MainCamera";
        cam->localPosition = {0, 0, -10};
        cam->AddComponent<Camera>();
        sounds = cam->AddComponent<AudioManager>();
        scene.onFrameBegin += [this] { audio.Update(scene.time().deltaTime); };
    }
    AudioSystem audio{AudioBackend::Silent};
    Context context;
    Scene scene{context};
    AudioManager* sounds = nullptr;
};

// The real game scene with settings in memory (nothing touches the disk),
// in a context of its own: its settings, sound, game state, screen, stage
// counter, statistics controller and player settings are the test's.
// Derived SetUps call this one first and stop on a fatal failure.
class GameSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        Resources::SetRoot(TD_SOURCE_RESOURCES);
        context.settings = &settings;
        context.audio = &audio;
        scene.onFrameBegin += [this] { audio.Update(scene.time().deltaTime); };
        std::string error;
        ASSERT_TRUE(Resources::LoadScene("Scenes/Game", scene, &error)) << error;
    }
    void TearDown() override {
        scene.ClearAll();
        // The scene's connectivity check must not end inside a later test
        // (its failure line would land in that test's log capture).
        Services::WaitIdle(std::chrono::seconds(20), nullptr);
    }

    Settings settings;
    AudioSystem audio{AudioBackend::Silent};
    Context context;
    Scene scene{context};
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
