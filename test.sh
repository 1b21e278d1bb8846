#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a normal build, then
# an AddressSanitizer + UndefinedBehaviorSanitizer build, and beside them the
# browser build played in Chromium.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
JOBS=$(nproc)
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
# No test reaches off this machine: the connectivity check goes to a closed local port.
export TRACKDRAW_NET_CHECK_URL=http://127.0.0.1:9/

# The browser build shares no folder with the desktop builds, so its stage
# (build, then play in Chromium) runs beside them; its log is shown at the end.
mkdir -p build-web-test
bash scripts/web-test.sh >build-web-test/stage.log 2>&1 &
web_stage=$!

echo "== format (clang-format --dry-run -Werror)"
git ls-files -z '*.h' '*.cpp' '*.c' | xargs -0 clang-format --dry-run -Werror

echo "== build (release with debug info)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTD_WERROR=ON >/dev/null
cmake --build build -j"$JOBS"
(cd build && ctest --output-on-failure -j"$JOBS" --timeout 600)
echo "== package"
(cd build && cpack -G DEB >/dev/null && ls package/*.deb)

echo "== build (ASan + UBSan)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTD_SANITIZE=ON -DTD_BENCH=OFF -DTD_WERROR=ON >/dev/null
cmake --build build-asan -j"$JOBS"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The two whole-pack tool sweeps (check replays and solves all levels) run in
# the normal build only: their code runs under the sanitizers in levels_play
# and the solver tests, and sixty levels at sanitizer speed take too long;
# levels_play plays every third level there.
(cd build-asan && TD_PACK_STEP=3 ctest --output-on-failure -j"$JOBS" --timeout 900 -E '^e2e\.levels_(check|solve)$')

if [ -x scripts/extra-tests.sh ]; then bash scripts/extra-tests.sh; fi
echo "== browser build (waiting for its stage)"
if ! wait "$web_stage"; then
  cat build-web-test/stage.log
  echo "== browser build FAILED"
  exit 1
fi
grep '^web: \|^== browser' build-web-test/stage.log
echo "== all tests passed"
