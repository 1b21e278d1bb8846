// The solver: every shipped level answered from scratch (one benchmark per
// level, one core), and how fast the generator makes a board it has proved
// solvable, per difficulty band.
#include <benchmark/benchmark.h>

#include "game_components.h"
#include "scene/registry.h"

#include <cstdio>
#include <string>
#include <vector>

#include "files/read_file.h"
#include "files/resources.h"
#include "level/level.h"
#include "scene/scene.h"
#include "solver/board.h"
#include "solver/generate.h"
#include "solver/judge.h"
#include "solver/script.h"
#include "solver/solver.h"

namespace {

using namespace td;

// What the benchmarks here share: the levels in file order, plus the obstacle shapes and sizes
// that MakeBoard and the generator need beside them.
struct Pack {
    std::vector<Level> levels;
    solver::ObstacleShapes shapes;
    solver::Sizes sizes;
};

// Built on the first call and then reused, so file reading stays out of the timed loops. The first
// call must come after the component types are registered. If the level file cannot be read, the
// pack comes back with no levels; if only the shapes fail to load, the error is printed and the
// levels are kept.
Pack& Shipped() {
    static Pack pack = [] {
        Pack p;
        Resources::SetRoot(TD_SOURCE_RESOURCES);
        const std::string file = std::string(TD_SOURCE_RESOURCES) + "/Json/level/level.json";
        LevelReadResult read = ReadLevels(ReadFile(file, FileKind::Resource).text, file);
        if (!read.ok()) {
            std::fprintf(stderr, "bench_solver: %s\n", read.error.c_str());
            return p;
        }
        p.levels = read.levels;
        Scene scene;  // templates are read through a scene
        std::string error;
        if (!solver::LoadShapes({"House", "Pond", "Rock", "Tree"}, p.shapes, p.sizes, &error))
            std::fprintf(stderr, "bench_solver: %s\n", error.c_str());
        return p;
    }();
    return pack;
}

void BM_SolveLevel(benchmark::State& state) {
    Pack& pack = Shipped();
    // Benchmark arguments count levels from 1. An argument of 0 wraps to the largest size_t, which
    // the bounds check below catches before levels[i] is evaluated.
    const size_t i = static_cast<size_t>(state.range(0)) - 1;
    solver::Board board;
    if (i >= pack.levels.size() || !solver::MakeBoard(pack.levels[i], pack.shapes, pack.sizes, board, nullptr)) {
        state.SkipWithError("no such level");
        return;
    }
    solver::Options o;
    // An answer counts only if it can also be turned into an input script. Time Solve spends in
    // this hook is part of the measurement.
    o.accept = [&](const solver::Solution& s) { return solver::MakeScript(board, s).ok; };
    // Lives outside the loop so the counters can report the last solve.
    solver::Solution s;
    for (auto _ : state) {
        s = solver::Solve(board, o);
        benchmark::DoNotOptimize(s.cornerCount);
    }
    // Checked after timing: an unsolved level shows up as an error with the solver's reason, not
    // as a plausible time.
    if (!s.solved) state.SkipWithError(s.reason.c_str());
    state.counters["corners"] = s.cornerCount;
    state.counters["nodes"] = static_cast<double>(s.nodes);
    state.counters["difficulty"] = s.difficulty;
}

// The rule book on a level's answer (every road ready) and on the same
// board with every road straight (every reason at once), as the game asks
// it on a frame in which the board changed.
void BM_JudgeLevel(benchmark::State& state) {
    Pack& pack = Shipped();
    const size_t i = static_cast<size_t>(state.range(0)) - 1;
    solver::Board board;
    if (i >= pack.levels.size() || !solver::MakeBoard(pack.levels[i], pack.shapes, pack.sizes, board, nullptr)) {
        state.SkipWithError("no such level");
        return;
    }
    // Solved once, off the clock and without the script check. The straight variant goes through
    // this too, so a level without an answer is skipped in both.
    const solver::Solution s = solver::Solve(board);
    if (!s.solved) {
        state.SkipWithError(s.reason.c_str());
        return;
    }
    std::vector<std::vector<Vec2d>> roads;
    // Each road is start, corners, end. A path with two corners yields four points for the answer
    // and two for the straight variant; s.corners is indexed like board.paths.
    for (size_t p = 0; p < board.paths.size(); ++p) {
        roads.push_back({board.paths[p].start});
        if (state.range(1) == 0) roads.back().insert(roads.back().end(), s.corners[p].begin(), s.corners[p].end());
        roads.back().push_back(board.paths[p].end);
    }
    bool ready = false;
    for (auto _ : state) {
        const rules::Verdict v = rules::Judge(board, roads);
        ready = v.Ready();
        benchmark::DoNotOptimize(ready);
    }
    state.SetLabel(state.range(1) == 0 ? "answer" : "straight");
    state.counters["ready"] = ready ? 1 : 0;
}

// One board per iteration from a generator that keeps drawing.
void BM_GenerateLevel(benchmark::State& state) {
    Pack& pack = Shipped();
    const auto band = static_cast<solver::Band>(state.range(0));
    // The seed is fixed, and the library may call this function several times while it settles on
    // an iteration count, so each call starts again from the same seed. The names match those
    // loaded in Shipped; change both lists together.
    solver::Generator gen(20261230, band, pack.shapes, pack.sizes, {"House", "Pond", "Rock", "Tree"});
    long draws = 0, made = 0;
    for (auto _ : state) {
        auto g = gen.Next();
        if (!g) {
            state.SkipWithError("no board within the attempt limit");
            return;
        }
        draws += g->attempts;
        ++made;
    }
    state.SetLabel(solver::BandName(band));
    state.counters["boards_per_s"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kIsRate);
    // Three boards that took 4, 1 and 7 attempts give 12 / 3 = 4. A failed draw returns above, so
    // made is at least 1 here.
    state.counters["draws_per_board"] = static_cast<double>(draws) / static_cast<double>(made);
}

}  // namespace

// Written out instead of using a static registration list, because the number of solve benchmarks
// is known only once the level file is read, and that needs the component types first.
int main(int argc, char** argv) {
    td::RegisterEngineComponents();  // the shipped templates name these
    td::RegisterGameComponents();
    const int count = static_cast<int>(Shipped().levels.size());
    for (int n = 1; n <= count; ++n)
        benchmark::RegisterBenchmark("BM_SolveLevel", BM_SolveLevel)->Arg(n)->Unit(benchmark::kMillisecond);
    // The first, thirtieth and last level. With fewer than 30 levels, or none, the out-of-range
    // ones report "no such level".
    for (int n : {1, 30, count})
        benchmark::RegisterBenchmark("BM_JudgeLevel", BM_JudgeLevel)
            ->Args({n, 0})
            ->Args({n, 1})
            ->Unit(benchmark::kMicrosecond);
    // Arguments 0 to 2 are cast to the difficulty band. The two-second minimum averages the rate
    // over more boards.
    benchmark::RegisterBenchmark("BM_GenerateLevel", BM_GenerateLevel)
        ->DenseRange(0, 2)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    // Takes the flags it knows out of argv, so whatever remains afterwards is reported as
    // unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
