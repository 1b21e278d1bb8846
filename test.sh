#!/usr/bin/env bash
# Installs what is missing, then runs every check: the format check first,
# then each stage in scripts/stages/ (a release build with every test, the
# same under AddressSanitizer + UndefinedBehaviorSanitizer, the threaded
# suites under ThreadSanitizer, the fuzz targets, the browser build played
# in Chromium, and whatever else is there). Stages are independent (each builds into its own folder), so
# several run at once when the machine has the cores and memory; each
# prints its time. A new check is one more script in scripts/stages/.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
# No test reaches off this machine: the connectivity check goes to a closed local port.
export TRACKDRAW_NET_CHECK_URL=http://127.0.0.1:9/

echo "== format (clang-format --dry-run -Werror)"
git ls-files -z '*.h' '*.cpp' '*.c' | xargs -0 clang-format --dry-run -Werror

stages=()
for s in scripts/stages/*.sh; do stages+=("$(basename "$s" .sh)"); done
if [ -n "${TD_STAGES:-}" ]; then read -ra stages <<<"$TD_STAGES"; fi  # e.g. TD_STAGES="release asan"

# How many stages at once: one per four cores and per 6 GB of memory
# (a sanitizer build's compilers are the peak), at least one.
cores=$(nproc)
mem_gb=$(awk '/MemAvailable/ {print int($2 / 1048576)}' /proc/meminfo 2>/dev/null || echo 4)
at_once=${TD_STAGES_AT_ONCE:-$(( cores / 4 < mem_gb / 6 ? cores / 4 : mem_gb / 6 ))}
((at_once >= 1)) || at_once=1
((at_once <= ${#stages[@]})) || at_once=${#stages[@]}
# The cores are shared out among the stages running together.
export JOBS=${JOBS:-$(( (cores + at_once - 1) / at_once ))}
logs=build-logs
mkdir -p "$logs"
echo "== stages: ${stages[*]} ($at_once at a time, $JOBS jobs each; logs in $logs/)"

declare -A pid_of took rc_of
start_of() { date +%s; }
run_stage() {  # name: runs scripts/stages/NAME.sh, its output to its log
  local n=$1 t0 rc=0
  t0=$(start_of)
  if ((at_once == 1)); then
    bash "scripts/stages/$n.sh" 2>&1 | tee "$logs/$n.log" || rc=${PIPESTATUS[0]}
  else
    bash "scripts/stages/$n.sh" >"$logs/$n.log" 2>&1 || rc=$?
  fi
  echo "$rc $(($(start_of) - t0))" >"$logs/$n.result"
}
t_all=$(start_of)
for n in "${stages[@]}"; do
  while (($(jobs -rp | wc -l) >= at_once)); do wait -n || true; done
  echo "== stage $n started"
  run_stage "$n" &
  pid_of[$n]=$!
done
wait || true

failed=()
for n in "${stages[@]}"; do
  read -r rc secs <"$logs/$n.result" || { rc=1 secs=?; }
  if [ "$rc" -eq 0 ]; then
    echo "== stage $n passed (${secs}s)"
  else
    echo "== stage $n FAILED (exit $rc, ${secs}s); the end of $logs/$n.log:"
    ((at_once == 1)) || tail -60 "$logs/$n.log"
    failed+=("$n")
  fi
done
echo "== all stages: $(($(start_of) - t_all))s"
if ((${#failed[@]})); then
  echo "== failed: ${failed[*]}"
  exit 1
fi
echo "== all tests passed"
