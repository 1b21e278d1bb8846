#pragma once
// The main() of a benchmark program: the component types first, as the game
// registers them, and the connectivity check on a closed local port.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "game_components.h"
#include "scene/registry.h"

#define TD_BENCHMARK_MAIN()                                               \
    int main(int argc, char** argv) {                                     \
        setenv("TRACKDRAW_NET_CHECK_URL", "http://127.0.0.1:9/", 0);      \
        td::RegisterEngineComponents();                                   \
        td::RegisterGameComponents();                                     \
        benchmark::Initialize(&argc, argv);                               \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
        benchmark::RunSpecifiedBenchmarks();                              \
        benchmark::Shutdown();                                            \
        return 0;                                                         \
    }
