// Drawing cost: one 540x960 frame of a board-like scene (rounded obstacles
// with two materials, stations as rings, drawn paths, a particle burst, a
// canvas with a title, a translucent panel and a button) in the software
// renderer, with and without the anti-aliased fringes.
#include <benchmark/benchmark.h>

#include "bench_main.h"

#include <cmath>
#include <string>

#include "draw/camera.h"
#include "draw/canvas.h"
#include "draw/particles.h"
#include "draw/render.h"
#include "draw/render_frame.h"
#include "platform/gfx.h"
#include "scene/scene.h"

namespace {

using namespace td;

// Expects an empty scene and leaves every object it creates in that scene. The benchmark never
// calls Step on it, so the poses set here are the ones drawn, and a component that needs a step to
// take effect would not suit this scene.
void BuildBoard(Scene& scene) {
    SceneObject* cam = scene.CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->localPosition = Vec3(0, 0, -10);
    cam->AddComponent<Camera>()->orthographicSize = 9.4f;

    // Depth is measured against the camera at z -10: the board at z 1 is farthest, obstacles and
    // stations sit at 0, and the paths at -0.1 are nearest.
    auto* board = scene.CreateObject("Board")->AddComponent<MeshRenderer>();
    board->Obj().localPosition = Vec3(0, 0, 1);
    board->shape = MeshShape::RoundedBox;
    board->size = Vec3(10.4f, 17, 0.1f);
    board->cornerRadius = 0.5f;
    board->materials = {Material{{0.85f, 0.88f, 0.8f, 1}}};

    for (int i = 0; i < 12; ++i) {
        auto* m = scene.CreateObject("Obstacle")->AddComponent<MeshRenderer>();
        // Four columns by three rows. i / 4 is an integer division that picks the row before the
        // float multiply: i = 6 gives column 2, row 1, so x = 1.2 and y = -1.
        m->Obj().localPosition = Vec3(-4 + (i % 4) * 2.6f, -6 + (i / 4) * 5.f, 0);
        // Angles run from 0 to 187 degrees in steps of 17, so no two obstacles share one and most
        // edges are slanted.
        m->Obj().SetEulerAngles(Vec3(0, 0, i * 17.f));
        m->shape = MeshShape::RoundedBox;
        m->size = Vec3(1.6f, 0.9f, 0.5f);
        m->layerInset = 0.12f;
        m->materials = {Material{{0.3f, 0.3f, 0.3f, 1}}, Material{{0.95f, 0.58f, 0.22f, 1}}};
    }
    for (int i = 0; i < 6; ++i) {
        auto* m = scene.CreateObject("Station")->AddComponent<MeshRenderer>();
        m->Obj().localPosition = Vec3(-4 + i * 1.6f, 7.5f, 0);
        m->shape = MeshShape::Ring;
        m->size = Vec3(1.2f, 1.2f, 0);
        m->innerRadius = 0.35f;
        m->materials = {Material{{0.2f, 0.5f, 0.9f, 1}}};
    }
    // Three waves with base heights -7, -1 and 5. Adding p inside the sine shifts the phase, so
    // the curves differ; each has 40 points, with x from -4.5 to 4.47.
    for (int p = 0; p < 3; ++p) {
        auto* l = scene.CreateObject("Path")->AddComponent<LineRenderer>();
        l->width = 0.3f;
        l->color = Color{0.2f, 0.2f, 0.25f, 1};
        for (int k = 0; k < 40; ++k)
            l->positions.push_back(Vec3(-4.5f + k * 0.23f, -7 + p * 6 + std::sin(k * 0.4f + p) * 1.5f, -0.1f));
    }
    auto* fx = scene.CreateObject("WinEffect")->AddComponent<ParticleSystem>();
    fx->burst = 60;
    fx->lifetime = 100;  // keep them all alive for the whole run
    fx->speed = 0.5f;
    fx->Play();
    // Moves the burst on by hand, after Play, since no scene step will do it. An advance of 1
    // against a lifetime of 100 leaves the particles far from expiry.
    fx->Simulate(1.f);

    SceneObject* canvas = scene.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    // Makes a child of the canvas pinned to a single anchor point. Both anchors are equal, so
    // sizeDelta is the element's whole size and not an addition to a stretched one.
    auto element = [&](const char* name, Vec2 anchor, Vec2 pos, Vec2 size) {
        SceneObject* o = scene.CreateObject(name, canvas);
        auto* rt = o->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = anchor;
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        return o;
    };
    auto* title = element("Title", {0.5f, 1}, {0, -60}, {400, 80})->AddComponent<Text>();
    title->text = "Level 12";
    title->fontSize = 48;
    title->bold = true;
    element("Panel", {0.5f, 0.5f}, {0, 0}, {440, 300})->AddComponent<Image>()->color = Color{1, 1, 1, 0.6f};
    SceneObject* next = element("Next", {0.5f, 0}, {0, 140}, {220, 80});
    auto* img = next->AddComponent<Image>();
    img->shape = ImageShape::Rounded;
    img->color = Color{0.2f, 0.6f, 0.3f, 1};
    next->AddComponent<Button>();
    // A child of the canvas, not of Next, so it repeats the button's anchor, offset and size to
    // cover the same area. Move one and the other must follow.
    auto* label = element("Label", {0.5f, 0}, {0, 140}, {220, 80})->AddComponent<Text>();
    label->text = "Next";
}

void BM_DrawFrame540x960(benchmark::State& state) {
    Gfx gfx;
    if (!gfx.OpenHeadless(540, 960)) {
        // SkipWithError only marks the run as failed; the return is what keeps the code below from
        // using a target that was not opened.
        state.SkipWithError("no software renderer");
        return;
    }
    Screen::Set(540, 960);
    Scene scene;
    BuildBoard(scene);
    FrameOptions opt;
    opt.antiAlias = state.range(0) != 0;
    const bool redraw = state.range(1) != 0;
    auto* cam = scene.MainCamera();
    DrawScene(scene, gfx, opt);  // warm the font and text caches
    // Flips between 1 and 0, so the red channel alternates 0.01, 0, 0.01 and two frames in a row
    // never share a background.
    float shade = 0;
    for (auto _ : state) {
        // A new background each frame leaves nothing to keep: every layer is drawn.
        if (redraw) cam->background.r = (shade = 1 - shade) * 0.01f;
        DrawScene(scene, gfx, opt);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(opt.antiAlias ? "anti-aliased" : "plain edges") +
                   (redraw ? ", every layer drawn" : ", still board kept"));
}
// The first argument is anti-aliasing, the second the forced redraw. Plain edges are measured only
// with every layer drawn.
BENCHMARK(BM_DrawFrame540x960)->Args({1, 1})->Args({0, 1})->Args({1, 0})->Unit(benchmark::kMillisecond);

// The screenshot path: reading the target back and encoding a PNG.
void BM_ReadPixels540x960(benchmark::State& state) {
    Gfx gfx;
    if (!gfx.OpenHeadless(540, 960)) {
        state.SkipWithError("no software renderer");
        return;
    }
    // Cleared once, off the clock, so the loop times the read alone.
    gfx.Clear(Color{0.5f, 0.5f, 0.5f, 1});
    for (auto _ : state) {
        auto img = gfx.ReadPixels();
        benchmark::DoNotOptimize(img);
    }
}
BENCHMARK(BM_ReadPixels540x960)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it must stay outside the unnamed namespace.
TD_BENCHMARK_MAIN();
