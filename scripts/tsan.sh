#!/usr/bin/env bash
# ThreadSanitizer build of the unit tests, running only the suites that
# start threads (worker checks, cross-thread queues and events). A report
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${TSAN_BUILD_DIR:-build-tsan}
JOBS=${JOBS:-$(nproc)}
FILTER=${TSAN_FILTER:-'AnalyticsThreads*:AnalyticsPipeline*:ServiceFiles*:Dispatcher*:Event.*:Connectivity*'}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
# -O0 builds fastest; the instrumentation sees every access either way.
echo "== build (ThreadSanitizer) in $BUILD"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DTD_TSAN=ON -DTD_BENCH=OFF -DTD_WERROR=ON >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target td_tests
echo "== threaded tests under ThreadSanitizer ($FILTER)"
# Each test runs a few times: a race shows only when the threads interleave.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp ${TSAN_OPTIONS:-}" \
  "$BUILD/td_tests" --gtest_filter="$FILTER" --gtest_repeat="${TSAN_REPEAT:-3}" --gtest_brief=1
