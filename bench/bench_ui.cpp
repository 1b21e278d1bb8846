// Drawing the game's screens over level 1 at 540x960 in the software
// renderer: the board alone, then with the finish panel, the pause menu,
// the settings, the level select, and the instruction banner rocking (the
// one that changes every frame). The board underneath is kept between
// frames, so what each costs beyond the board is its translucent UI.
#include <benchmark/benchmark.h>

#include "bench_main.h"

#include <functional>
#include <memory>
#include <string>

#include "analytics/statistics_controller.h"
#include "audio/audio.h"
#include "draw/camera.h"
#include "draw/render_frame.h"
#include "files/resources.h"
#include "files/settings.h"
#include "level/stage_manager.h"
#include "platform/gfx.h"
#include "scene/context.h"
#include "scene/input.h"
#include "scene/scene.h"
#include "ui/finish_panel.h"
#include "ui/instruction_bottom.h"
#include "ui/menus.h"
#include "ui/player_settings.h"

namespace {

using namespace td;

// The game scene in a context of its own (settings in memory, silent audio).
struct UiRig {
    Settings settings;
    AudioSystem audio{AudioBackend::Silent};
    Context context;
    std::unique_ptr<Scene> scene;
    std::string error;

    UiRig() {
        Resources::SetRoot(TD_SOURCE_RESOURCES);
        context.settings = &settings;
        context.audio = &audio;
        settings.SetInt("stage_key", 0);
        StageManager::ResetForTests();
        StatisticsController::ResetForTests();
        PlayerSettings::ReloadCurrent();
        Screen::Set(540, 960);
        scene = std::make_unique<Scene>(context);
        scene->onFrameBegin += [this] { audio.Update(scene->time().deltaTime); };
        if (!Resources::LoadScene("Scenes/Game", *scene, &error) && error.empty()) error = "no game scene";
    }
    ~UiRig() {
        scene->ClearAll();
        scene.reset();
        StatisticsController::ResetForTests();
        StageManager::ResetForTests();
        PlayerSettings::ReloadCurrent();
    }
};

enum UiState { kBoard, kFinish, kPause, kSettings, kLevels, kBanner };
const char* const kNames[] = {"board alone", "finish panel", "pause menu",
                              "settings",    "level select", "banner rocking"};

// Puts the scene in `state` and lets its entry animations end.
bool Enter(Scene& scene, int state) {
    GameMenus* menus = GameMenus::Find();
    switch (state) {
        case kFinish: {
            auto* panel = scene.FindObjectOfType<FinishPanel>(true);
            if (!panel) return false;
            panel->SetLevel(1);
            panel->SetResult(4267, 2, 4267, true);
            panel->Show();
            break;
        }
        case kPause:
            if (!menus) return false;
            menus->OpenPause();
            break;
        case kSettings:
            if (!menus) return false;
            menus->OpenSettings();
            break;
        case kLevels:
            if (!menus) return false;
            menus->OpenLevels();
            menus->ShowPage(0);
            break;
        case kBanner: {
            auto* banner = scene.FindObjectOfType<InstructionBottom>(true);
            if (!banner) return false;
            PlayerSettings moving = PlayerSettings::Current();
            moving.reducedMotion = false;
            PlayerSettings::Change(moving);
            banner->Show();
            break;
        }
        default: break;
    }
    scene.RunFrames(90);
    return true;
}

void BM_DrawUiFrame(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    Gfx gfx;
    if (!gfx.OpenHeadless(540, 960)) {
        state.SkipWithError("no software renderer");
        return;
    }
    UiRig rig;
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    rig.scene->RunFrames(30);
    if (!Enter(*rig.scene, which)) {
        state.SkipWithError("the screen is not in the game scene");
        return;
    }
    DrawScene(*rig.scene, gfx);  // fonts, text and the kept board
    DrawScene(*rig.scene, gfx);
    for (auto _ : state) {
        if (which == kBanner) {  // it moves: a step between frames, off the clock
            state.PauseTiming();
            rig.scene->Step();
            state.ResumeTiming();
        }
        DrawScene(*rig.scene, gfx);
        benchmark::ClobberMemory();
    }
    state.SetLabel(kNames[which]);
}
BENCHMARK(BM_DrawUiFrame)->DenseRange(kBoard, kBanner)->Unit(benchmark::kMillisecond);

}  // namespace

TD_BENCHMARK_MAIN();
