#!/usr/bin/env bash
# Every test again in an AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/../.."
JOBS=${JOBS:-$(nproc)}
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTD_SANITIZE=ON -DTD_BENCH=OFF -DTD_WERROR=ON >/dev/null
cmake --build build-asan -j"$JOBS"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The two whole-pack tool sweeps (check replays and solves all levels) run in
# the release build only: their code runs under the sanitizers in levels_play
# and the solver tests, and sixty levels at sanitizer speed take too long;
# levels_play plays every third level here. The shuffled whole-binary run
# is left to the release stage: at sanitizer speed it outlasts its time-out.
(cd build-asan && TD_PACK_STEP=3 ctest --output-on-failure -j"$JOBS" --timeout 900 -E '^(e2e\.levels_(check|solve)|td_tests\.shuffled)$')
