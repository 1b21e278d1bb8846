// Crossing detection: the all-pairs reference, the all-pairs reference that
// passes by pairs whose boxes are apart, and the grid-pruned search, on
// random walks over a portrait board, with the speed-ups per size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "paths/path_intersection.h"

namespace {

using Paths = std::vector<std::vector<td::Vec3>>;

// Paths of steps 0.2-0.6 long that bounce off the board edges, like heavily
// edited tracks; a tenth of the segments per path, at most 12 paths.
Paths MakePaths(int segments) {
    std::mt19937 rng(static_cast<unsigned>(segments));
    std::uniform_real_distribution<float> u(0, 1);
    const int pathCount = std::max(2, std::min(12, segments / 10));
    const float hx = 5.3f, hy = 9.4f;
    Paths paths(pathCount);
    for (int p = 0; p < pathCount; ++p) {
        const int n = segments / pathCount + (p < segments % pathCount ? 1 : 0);
        td::Vec3 v((2 * u(rng) - 1) * hx, (2 * u(rng) - 1) * hy, 0);
        paths[p].push_back(v);
        for (int k = 0; k < n; ++k) {
            const float a = 6.2831853f * u(rng), len = 0.2f + 0.4f * u(rng);
            v += td::Vec3(std::cos(a), std::sin(a), 0) * len;
            if (v.x < -hx || v.x > hx) v.x = std::clamp(2 * std::copysign(hx, v.x) - v.x, -hx, hx);
            if (v.y < -hy || v.y > hy) v.y = std::clamp(2 * std::copysign(hy, v.y) - v.y, -hy, hy);
            paths[p].push_back(v);
        }
    }
    return paths;
}

// Detection on paths already turned into segments; building is timed apart
// because both methods share it.
void BM_CrossingReference(benchmark::State& state) {
    const td::PathIntersection pi(MakePaths(static_cast<int>(state.range(0))));
    std::size_t points = 0;
    for (auto _ : state) {
        auto r = pi.IntersectionReference();
        points = r.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["points"] = static_cast<double>(points);
}

void BM_CrossingBoxReference(benchmark::State& state) {
    const td::PathIntersection pi(MakePaths(static_cast<int>(state.range(0))));
    std::size_t points = 0;
    for (auto _ : state) {
        auto r = pi.IntersectionBoxReference();
        points = r.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["points"] = static_cast<double>(points);
}

void BM_CrossingFast(benchmark::State& state) {
    const td::PathIntersection pi(MakePaths(static_cast<int>(state.range(0))));
    std::size_t points = 0;
    for (auto _ : state) {
        auto r = pi.Intersection();
        points = r.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["points"] = static_cast<double>(points);
}

void BM_CrossingBuild(benchmark::State& state) {
    const Paths paths = MakePaths(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        td::PathIntersection pi(paths);
        benchmark::DoNotOptimize(pi.pathSegments.data());
    }
}

BENCHMARK(BM_CrossingReference)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrossingBoxReference)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrossingFast)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrossingBuild)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// Console output as usual, plus the per-run times kept for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            const std::string arg = run.run_name.args;
            // With repetitions the quickest run is the least disturbed one.
            auto keep = [&](std::map<std::string, double>& m) {
                const double t = run.GetAdjustedRealTime();
                auto [it, fresh] = m.emplace(arg, t);
                if (!fresh) it->second = std::min(it->second, t);
            };
            if (name == "BM_CrossingReference") keep(reference);
            if (name == "BM_CrossingBoxReference") keep(boxes);
            if (name == "BM_CrossingFast") keep(fast);
            if (name == "BM_CrossingBuild") keep(build);
        }
    }
    std::map<std::string, double> reference, boxes, fast, build;
};

}  // namespace

int main(int argc, char** argv) {
    // Refuse to time searches that disagree with the reference (at the
    // largest size, the box-first one stands in for it).
    for (int n : {100, 1000, 5000, 20000}) {
        const td::PathIntersection pi(MakePaths(n));
        const auto boxes = pi.IntersectionBoxReference();
        if (pi.Intersection() != boxes || (n <= 5000 && boxes != pi.IntersectionReference())) {
            std::fprintf(stderr, "bench_crossing: the searches differ at %d segments\n", n);
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const auto& [arg, ref] : reporter.reference) {
        auto it = reporter.fast.find(arg);
        if (it == reporter.fast.end() || it->second <= 0) continue;
        const double b = reporter.build.count(arg) ? reporter.build[arg] : 0;
        const double box = reporter.boxes.count(arg) ? reporter.boxes[arg] : 0;
        std::printf(
            "crossing %5s segments: reference %10.1f us, boxes first %9.1f us, fast %8.1f us, ratios %6.1fx"
            " and %5.1fx  (with %.1f us of building: %.1fx)\n",
            arg.c_str(), ref, box, it->second, ref / it->second, box / it->second, b, (ref + b) / (it->second + b));
    }
    return 0;
}
