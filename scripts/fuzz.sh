#!/usr/bin/env bash
# Builds every fuzz/fuzz_<name>.cpp with clang (libFuzzer + ASan + UBSan) and
# runs each for FUZZ_SECONDS on a scratch copy of its seed corpus, so the
# corpus in the repo only changes by hand. Any crash, leak, hang or
# sanitizer report fails the run; the input is kept under
# <build>/fuzz-artifacts/ to be added to fuzz/corpus/<name>/ once fixed.
# The targets run side by side, one core each, FUZZ_JOBS at a time
# (default: the JOBS cores given); FUZZ_PARALLEL=0 runs one after another.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${FUZZ_SECONDS:-20}
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${JOBS:-$(nproc)}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

names=()
for f in fuzz/fuzz_*.cpp; do
  n=$(basename "$f" .cpp)
  names+=("${n#fuzz_}")
done
((${#names[@]})) || { echo "fuzz: no targets"; exit 0; }

echo "== build (libFuzzer, ASan + UBSan) in $BUILD"
# Debug keeps assertions on; -O1 keeps the build short and the runs quick.
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DTD_FUZZ=ON -DTD_BENCH=OFF -DTD_WERROR=ON >/dev/null
targets=()
for n in "${names[@]}"; do targets+=(--target "fuzz_$n"); done
cmake --build "$BUILD" -j"$JOBS" "${targets[@]}"
bin=$(cd "$BUILD" && pwd)

# Scratch space in memory when there is some: the settings target writes files.
base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/td-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
artifacts="$bin/fuzz-artifacts"
mkdir -p "$artifacts"

# Keys and type names the template reader knows, so mutations reach every
# registered component and its fields.
{
  for k in name tag active position rotation scale components children template type ref objects; do
    echo "\"$k\""
  done
  # Component names as the start-up registers them: AddType<T>("Name").
  grep -rhoE 'AddType<[A-Za-z0-9_]+>\("[A-Za-z0-9_]+"' engine services game | sed 's/.*(//' | sort -u
  grep -rhoE '(Field|Raw|Has)\("[^"\\]+"' engine services game | sed 's/^[A-Za-z]*(//' | sort -u
} >"$work/template.dict"

at_once=${FUZZ_JOBS:-$JOBS}
[ "${FUZZ_PARALLEL:-1}" != 0 ] || at_once=1
((at_once >= 1)) || at_once=1
for n in "${names[@]}"; do
  corpus="$work/corpus/$n"
  mkdir -p "$corpus" "$work/tmp-$n"
  [ -d "fuzz/corpus/$n" ] && cp -r "fuzz/corpus/$n/." "$corpus/"
  extra=()
  case $n in
    template)
      # Every shipped template and scene is a seed, as it is today.
      for s in resources/Prefab/*.json resources/Prefab/*/*.json resources/Scenes/*.json; do
        [ -f "$s" ] && cp "$s" "$corpus/res_$(echo "${s#resources/}" | tr / _)"
      done
      # Room for nesting past the depth limit and for copies near the object budget.
      extra=(-dict="$work/template.dict" -max_len=65536) ;;
    input) for s in solutions/level*.json; do [ -f "$s" ] && cp "$s" "$corpus/sol_$(basename "$s")"; done ;;
    stats) for s in tests/fixtures/stats/*.jsonl; do [ -f "$s" ] && cp "$s" "$corpus/sample_$(basename "$s")"; done ;;
    level) [ -f resources/Json/level/level.json ] && cp resources/Json/level/level.json "$corpus/res_level.json" ;;
    adcfg) for s in resources/Json/cfg/*.json; do [ -f "$s" ] && cp "$s" "$corpus/res_$(basename "$s")"; done ;;
  esac
  log="$work/$n.log"
  echo "== fuzz $n (${SECONDS_EACH}s, $(find "$corpus" -type f | wc -l) seeds)"
  run() {
    local rc=0
    (cd "$work/tmp-$n" && TMPDIR="$work/tmp-$n" "$bin/fuzz/fuzz_$n" \
      -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$n-" "${extra[@]}" "$corpus") >"$log" 2>&1 || rc=$?
    echo "$rc" >"$work/$n.rc"
  }
  while (($(jobs -rp | wc -l) >= at_once)); do wait -n || true; done
  run &
done
wait

failed=()
for n in "${names[@]}"; do
  log="$work/$n.log"
  rc=$(cat "$work/$n.rc")
  # Executions and the coverage reached, from libFuzzer's last lines.
  echo "fuzz $n: $(grep -oE '^stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?') execs," \
    "$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$log" | tail -1 || echo 'no coverage line')"
  if [ "$rc" -ne 0 ] || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$log"; then
    echo "fuzz $n FAILED (exit $rc):"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20 || true
    tail -40 "$log"
    failed+=("$n")
  fi
done

if ((${#failed[@]})); then
  echo "fuzz: failures in ${failed[*]}; inputs in $artifacts"
  exit 1
fi
echo "fuzz: ${names[*]} ran clean"
