// Engine frame costs: one Scene::Step with a crowd of trigger colliders
// wandering over a portrait board, meeting and parting all the time; and on
// the real game scene: start-up to the first drawn frame, one frame of the
// largest level while its trains run, drawing it, and laying it out.
#include <benchmark/benchmark.h>

#include "bench_main.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "analytics/statistics_controller.h"
#include "audio/audio.h"
#include "core/game_state.h"
#include "draw/camera.h"
#include "draw/render_frame.h"
#include "files/read_file.h"
#include "files/resources.h"
#include "files/settings.h"
#include "level/level.h"
#include "level/stage_manager.h"
#include "paths/path_manager.h"
#include "physics/physics.h"
#include "platform/gfx.h"
#include "play/level_entity.h"
#include "scene/game_events.h"
#include "scene/input.h"
#include "scene/scene.h"

namespace {

using namespace td;

// Circles about its own centre, turning as it goes, like a train on a loop.
class Wander : public Component {
public:
    Vec3 home{0, 0, 0};
    float phase = 0, speed = 1, reach = 1;
    int contacts = 0;
    void Update() override {
        phase += speed * static_cast<float>(Time::kVirtualStep);
        Obj().localPosition = home + Vec3(std::cos(phase), std::sin(phase), 0) * reach;
        Obj().SetEulerAngles({0, 0, phase * kRad2Deg});
    }
    void OnTriggerEnter(Collider&) override { ++contacts; }
    void OnTriggerStay(Collider&) override {}
    void OnTriggerExit(Collider&) override { --contacts; }
};

std::unique_ptr<Scene> MakeCrowd(int n) {
    auto scene = std::make_unique<Scene>();
    std::uint32_t seed = 7;
    auto rnd = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < n; ++i) {
        SceneObject* o = scene->CreateObject("C" + std::to_string(i));
        auto* w = o->AddComponent<Wander>();
        w->home = {rnd() * 10.6f - 5.3f, rnd() * 18.8f - 9.4f, 0};
        w->phase = rnd() * 6.28f;
        w->speed = 0.5f + rnd() * 2;
        w->reach = 0.5f + rnd() * 2;
        o->localPosition = w->home;
        if (i % 4 == 0) {
            o->AddComponent<SphereCollider>()->radius = 0.3f;
        } else {
            // Road-piece proportions: long and thin.
            o->AddComponent<BoxCollider>()->size = {0.3f, 1.2f, 0.3f};
        }
    }
    return scene;
}

void BM_SceneFrameTriggers(benchmark::State& state) {
    auto scene = MakeCrowd(static_cast<int>(state.range(0)));
    scene->RunFrames(10);  // past the start phase
    for (auto _ : state) scene->Step();
    state.counters["colliders"] = static_cast<double>(scene->physics().ColliderCount());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SceneFrameTriggers)->Arg(200)->Arg(50)->Arg(800)->Unit(benchmark::kMicrosecond);

// Pointer hit tests against the same crowd (each press and drag step does one).
void BM_HitTest(benchmark::State& state) {
    auto scene = MakeCrowd(200);
    scene->RunFrames(10);
    float x = 0;
    for (auto _ : state) {
        RaycastHit hit;
        x = x > 5 ? -5 : x + 0.37f;
        benchmark::DoNotOptimize(scene->physics().HitTest({x, x * 1.7f}, hit));
    }
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond);

// ---- The real game scene ------------------------------------------------

// What the program sets up before its first frame, minus the disk: settings
// in memory, silent audio, a fresh stage counter, the Game scene.
struct GameRig {
    Settings settings;
    AudioSystem audio{AudioBackend::Silent};
    std::unique_ptr<Scene> scene;
    LevelEntity* entity = nullptr;

    explicit GameRig(int stageKey = 0) {
        Resources::SetRoot(TD_SOURCE_RESOURCES);
        Settings::SetCurrent(&settings);
        settings.SetInt("stage_key", stageKey);
        StageManager::ResetForTests();
        StatisticsController::ResetForTests();
        GameState::Instance().SetIsRunning(false);
        AudioSystem::SetCurrent(&audio);
        Screen::Set(540, 960);
        scene = std::make_unique<Scene>();
        scene->onFrameBegin += [this] { audio.Update(scene->time().deltaTime); };
        if (Resources::LoadScene("Scenes/Game", *scene, &error)) entity = scene->FindObjectOfType<LevelEntity>();
        if (!entity && error.empty()) error = "no LevelEntity in Scenes/Game";
    }
    ~GameRig() {
        scene->ClearAll();
        scene.reset();
        GameState::Instance().SetIsRunning(false);
        StatisticsController::ResetForTests();
        StageManager::ResetForTests();
        AudioSystem::SetCurrent(nullptr);
        Settings::SetCurrent(nullptr);
    }
    std::string error;
};

void BM_StartupToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        std::optional<GameRig> rig;
        std::optional<Gfx> gfx;
        gfx.emplace();
        if (!gfx->OpenHeadless(540, 960)) {
            state.SkipWithError("no software renderer");
            return;
        }
        rig.emplace();
        if (!rig->error.empty()) {
            state.SkipWithError(rig->error.c_str());
            return;
        }
        // The program's first frame: a step that ends with the draw hook.
        rig->scene->wantDraw = true;
        rig->scene->onDraw = [&] { DrawScene(*rig->scene, *gfx); };
        rig->scene->Step();
        benchmark::ClobberMemory();
        state.PauseTiming();
        rig.reset();
        gfx.reset();
        state.ResumeTiming();
    }
    state.SetLabel("in-process, caches warm after the first launch");
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond);

// The shipped level with the most stations + obstacles + stops (the later
// one on a tie), as a 0-based index into the level file.
int LargestLevelIndex() {
    Resources::SetRoot(TD_SOURCE_RESOURCES);
    Settings probe;
    Settings::SetCurrent(&probe);
    StageManager::ResetForTests();
    const std::vector<Level> levels = StageManager::Instance().Levels();
    StageManager::ResetForTests();
    Settings::SetCurrent(nullptr);
    int best = 0;
    size_t bestSize = 0;
    for (size_t i = 0; i < levels.size(); ++i) {
        const Level& l = levels[i];
        const size_t n = l.stations.size() + l.obstacles.size() + l.betweenStations.size();
        if (n >= bestSize) {
            bestSize = n;
            best = static_cast<int>(i);
        }
    }
    return best;
}

std::optional<std::string> RecordedSolution(int levelNumber) {
    std::ifstream in(std::string(TD_SOURCE_DIR) + "/solutions/level" + std::to_string(levelNumber) + ".json");
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool TrainRunSeen() {
    for (const auto& e : GameEvents::Recent())
        if (e.value("event", "") == "train_run") return true;
    return false;
}

// Lays out the largest level and gets its trains going: by replaying the
// recorded solution up to its first start, or (with no recording) by
// declaring the board ready and starting every train on the laid-out roads.
struct RunningBoard {
    int index = 0;
    bool replayed = false;
    std::string error;
    std::optional<GameRig> rig;
    std::unique_ptr<ScriptedInput> script;

    bool Start() {
        rig.reset();
        index = LargestLevelIndex();
        rig.emplace(index);
        if (!rig->error.empty()) return Fail(rig->error);
        Scene& sc = *rig->scene;
        sc.RunFrames(2);
        GameEvents::ClearRecent();
        if (auto text = RecordedSolution(index + 1)) {
            std::string err;
            script = std::make_unique<ScriptedInput>();
            if (!script->Load(*text, err)) return Fail("solution of level " + std::to_string(index + 1) + ": " + err);
            sc.input().script = script.get();
            replayed = true;
            if (!sc.RunUntil(TrainRunSeen, 60 * 120)) return Fail("the recorded solution started no train");
        } else {
            replayed = false;
            rig->entity->IsReady = true;
            std::vector<int> paths;
            for (auto& [n, g] : rig->entity->pathMap) paths.push_back(n);
            for (int n : paths) rig->entity->HandleStartClick(n);
            if (!TrainRunSeen()) return Fail("no train started");
        }
        sc.RunFrames(5);  // past the departure
        return true;
    }
    bool Fail(std::string what) {
        error = std::move(what);
        return false;
    }
};

void BM_GameFrameLargestLevel(benchmark::State& state) {
    RunningBoard board;
    if (!board.Start()) {
        state.SkipWithError(board.error.c_str());
        return;
    }
    long frames = 0;
    for (auto _ : state) {
        board.rig->scene->Step();
        ++frames;
        if (!board.rig->entity->AnyTrainMoving()) {
            // The ride is over: set the board up again off the clock.
            state.PauseTiming();
            if (!board.Start()) {
                state.SkipWithError(board.error.c_str());
                state.ResumeTiming();
                break;
            }
            state.ResumeTiming();
        }
    }
    state.counters["level"] = board.index + 1;
    state.SetLabel(board.replayed ? "recorded solution" : "forced start (no recorded solution)");
    board.rig.reset();
}
BENCHMARK(BM_GameFrameLargestLevel)->Unit(benchmark::kMicrosecond);

// Level 1 with its road bent into `corners` corners (a serpentine over the
// board), nothing moving: what a frame costs at rest, and while one corner
// is dragged (range 1 = 1), as the corner count grows.
void BM_FrameCorners(benchmark::State& state) {
    const int corners = static_cast<int>(state.range(0));
    const bool drag = state.range(1) != 0;
    GameRig rig(0);
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    Scene& sc = *rig.scene;
    sc.RunFrames(2);
    PathManager* path = nullptr;
    for (auto& [n, g] : rig.entity->pathMap)
        if (!path && g.get()) path = g.get()->GetComponent<PathManager>();
    if (!path) {
        state.SkipWithError("level 1 has no road");
        return;
    }
    std::vector<Vec3> target{path->vertexs.front()};
    const int perRow = 20;
    for (int i = 0; i < corners; ++i) {
        const int row = i / perRow, col = i % perRow;
        const float x = -4.5f + 9.0f * ((row % 2 ? perRow - 1 - col : col) + 0.5f) / perRow;
        target.push_back({x, 6.5f - 13.0f * (row + 0.5f) / std::max(1, (corners + perRow - 1) / perRow), 0});
    }
    target.push_back(path->vertexs.back());
    path->Reshape(target);
    sc.RunFrames(30);  // settle: no tweens, no contacts still beginning
    float phase = 0;
    for (auto _ : state) {
        if (drag && corners > 0) {
            phase += 0.05f;
            path->DragPathSeqment(Vec3(0.01f * std::sin(phase), 0, 0), 0);
        }
        sc.Step();
    }
    state.counters["corners"] = static_cast<double>(path->vertexs.size()) - 2;
    state.counters["colliders"] = static_cast<double>(sc.physics().ColliderCount());
    // A ready board shows the start hint, and the guests of a covered stop
    // jump: both move, and are part of the frame.
    state.counters["ready"] = rig.entity->IsReady ? 1 : 0;
    const rules::Verdict& v = rig.entity->LastVerdict();
    int covered = 0;
    for (std::size_t i = 0; i < v.cover.size(); ++i) covered += v.Covered(i) ? 1 : 0;
    state.counters["covered"] = covered;
}
BENCHMARK(BM_FrameCorners)
    ->ArgsProduct({{0, 50, 100, 200, 500}, {0, 1}})
    ->ArgNames({"corners", "drag"})
    ->Unit(benchmark::kMicrosecond);

// Drawing the largest level in the software renderer, 540x960 with soft
// edges: at rest (laid out, nothing moving but the hints) and while its
// trains run. Each frame is stepped off the clock, then drawn on it.
void BM_DrawLargestLevel(benchmark::State& state) {
    const bool running = state.range(0) != 0;
    Gfx gfx;
    if (!gfx.OpenHeadless(540, 960)) {
        state.SkipWithError("no software renderer");
        return;
    }
    RunningBoard board;
    if (running) {
        if (!board.Start()) {
            state.SkipWithError(board.error.c_str());
            return;
        }
    } else {
        board.index = LargestLevelIndex();
        board.rig.emplace(board.index);
        if (!board.rig->error.empty()) {
            state.SkipWithError(board.rig->error.c_str());
            return;
        }
        board.rig->scene->RunFrames(60);
    }
    DrawScene(*board.rig->scene, gfx);  // fonts and text
    for (auto _ : state) {
        state.PauseTiming();
        // Not kept across iterations: a restart below makes a new scene.
        board.rig->scene->Step();
        if (running && !board.rig->entity->AnyTrainMoving() && !board.Start()) {
            state.SkipWithError(board.error.c_str());
            break;
        }
        state.ResumeTiming();
        DrawScene(*board.rig->scene, gfx);
        benchmark::ClobberMemory();
    }
    state.counters["level"] = board.index + 1;
    state.SetLabel(running ? "trains running" : "at rest");
    board.rig.reset();
}
BENCHMARK(BM_DrawLargestLevel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A screenshot of the largest level at rest: the picture read and written
// as a PNG file.
void BM_ScreenshotLargestLevel(benchmark::State& state) {
    Gfx gfx;
    if (!gfx.OpenHeadless(540, 960)) {
        state.SkipWithError("no software renderer");
        return;
    }
    GameRig rig(LargestLevelIndex());
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    rig.scene->RunFrames(60);
    DrawScene(*rig.scene, gfx);
    const auto file = std::filesystem::temp_directory_path() / ("bench_shot_" + std::to_string(getpid()) + ".png");
    for (auto _ : state)
        if (!gfx.SaveScreenshot(file)) {
            state.SkipWithError("cannot write the picture");
            break;
        }
    std::error_code ec;
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file, ec));
    std::filesystem::remove(file, ec);
}
BENCHMARK(BM_ScreenshotLargestLevel)->Unit(benchmark::kMillisecond);

// LevelEntity::SetLevel on the largest level, replacing the layout before.
void BM_LayoutLargestLevel(benchmark::State& state) {
    const int index = LargestLevelIndex();
    GameRig rig(index);
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    rig.scene->RunFrames(2);
    const Level level = StageManager::Instance().CurrentStage();
    for (auto _ : state) {
        rig.entity->SetLevel(level);
        state.PauseTiming();
        rig.scene->Step();  // flushes the old layout's objects
        state.ResumeTiming();
    }
    state.counters["level"] = index + 1;
    state.counters["items"] =
        static_cast<double>(level.stations.size() + level.obstacles.size() + level.betweenStations.size());
}
BENCHMARK(BM_LayoutLargestLevel)->Unit(benchmark::kMillisecond);

// Reading the shipped level file, as start-up does: /0 the tree reader
// alone (what ReadLevels was), /1 ReadLevels (the one-pass reader).
void BM_ReadLevelFile(benchmark::State& state) {
    const FileRead file = ReadFile(std::string(TD_SOURCE_RESOURCES) + "/Json/level/level.json", FileKind::Resource);
    if (!file.ok()) {
        state.SkipWithError(file.error.c_str());
        return;
    }
    const bool tree = state.range(0) == 0;
    size_t levels = 0;
    for (auto _ : state) {
        LevelReadResult r = tree ? ReadLevelsTree(file.text, "level.json") : ReadLevels(file.text, "level.json");
        levels = r.levels.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["levels"] = static_cast<double>(levels);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.text.size()));
}
BENCHMARK(BM_ReadLevelFile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

TD_BENCHMARK_MAIN();
