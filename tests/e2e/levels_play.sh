#!/usr/bin/env bash
# Every shipped level played through its recorded solution: the run exits 0,
# the events go level_start, ready true, one train_run per path,
# level_finished, next_level in that order, and the stored stage is N.
set -euo pipefail
# Run by hand as well as under ctest, the connectivity check stays on this machine.
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
game=$1
src=${TD_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
levels="$src/resources/Json/level/level.json"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
count=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$levels")
[ "$count" -ge 15 ]

failed=0
# TD_PACK_STEP > 1 plays a sample (every Kth level): the sanitizer stage uses it.
for n in $(seq 1 "${TD_PACK_STEP:-1}" "$count"); do
    data="$dir/data$n"
    set +e
    "$game" --headless --data-dir "$data" --stage "$n" --input "$src/solutions/level$n.json" \
        --events - --until next --max-seconds 60 >"$dir/out$n" 2>"$dir/err$n"
    rc=$?
    set -e
    if ! python3 - "$n" "$rc" "$levels" "$dir/out$n" "$data/settings.json" <<'PY'; then
import json, sys
n, rc, levels_file, out_file, settings_file = int(sys.argv[1]), int(sys.argv[2]), *sys.argv[3:]
paths = sorted(s["type"] for s in json.load(open(levels_file))[n - 1]["stations"])
events = [json.loads(l) for l in open(out_file) if l.startswith("{")]
problems = []
if rc != 0:
    problems.append(f"exit {rc}")
# Walk the stream once, matching the wanted order; the next level's events follow.
want = ["level_start", "ready true", "level_finished", "next_level"]
at, runs = 0, []
for e in events:
    name = e.get("event")
    if at == 0 and name == "level_start" and e.get("stage") == n:
        at = 1
    elif at == 1 and name == "ready" and e.get("value") is True:
        at = 2
    elif at == 2 and name == "train_run":
        runs.append(e.get("path"))
    elif at == 2 and name == "level_finished" and e.get("stage") == n:
        at = 3
    elif at == 3 and name == "next_level":
        at = 4
        break
if at < 4:
    problems.append(f"stopped before {want[at]}")
if sorted(runs) != paths:
    problems.append(f"train_run paths {runs}, expected one each of {paths}")
stage = json.load(open(settings_file)).get("stage_key") if rc == 0 else None
if stage != n:
    problems.append(f"stored stage_key {stage}, expected {n}")
if problems:
    print(f"level {n}: " + "; ".join(problems))
    sys.exit(1)
PY
        tail -3 "$dir/err$n" >&2 || true
        failed=1
    fi
done
[ "$failed" -eq 0 ]
echo ok
