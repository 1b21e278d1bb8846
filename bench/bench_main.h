#pragma once
// The main() of a benchmark program: the component types first, as the game registers them.
#include <benchmark/benchmark.h>

#include "engine/registry.h"
#include "play/components.h"

#define TD_BENCHMARK_MAIN()                                                 \
    int main(int argc, char** argv) {                                       \
        td::RegisterEngineComponents();                                     \
        td::RegisterGameComponents();                                       \
        benchmark::Initialize(&argc, argv);                                 \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;   \
        benchmark::RunSpecifiedBenchmarks();                                \
        benchmark::Shutdown();                                              \
        return 0;                                                           \
    }
