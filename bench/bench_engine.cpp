// Engine frame costs: one Scene::Step with a crowd of trigger colliders
// wandering over a portrait board, meeting and parting all the time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/physics.h"
#include "engine/scene.h"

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

}  // namespace

BENCHMARK_MAIN();
