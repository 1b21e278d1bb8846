#!/usr/bin/env bash
# Gestures that once fooled the board's rules, each from a recorded edit:
# - level 3: a tap (press, release, no drag) that splits the orange road
#   with a corner across the blue one; both starts are refused (crossing).
# - level 1: the corner on the stop focused, Delete and Space in one frame:
#   the start is refused (stops), the train never runs.
# - level 2: the corner focused, Shift+Left three times and Space in one
#   frame, which puts the road over the rock: refused (blocked).
# - level 7: train 1 started, the corner on the first stop pressed and held
#   while the train serves that stop, then released: train 2 still starts
#   and the level finishes.
set -euo pipefail
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
game=$1
src=${TD_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 - "$src/solutions" "$dir" <<'PY'
import json, sys
sol, out = sys.argv[1], sys.argv[2]
def edits(n):  # the recorded solution up to its first start tap
    steps = json.load(open(f"{sol}/level{n}.json"))
    return steps[:next(i for i, s in enumerate(steps) if "tap" in s)]
left = {"key": "Left", "mods": ["shift"]}
scripts = {
    3: edits(3) + [{"press": [0.853, -2.0]}, {"move": [0.66, 3.98], "steps": 30}, {"wait": 0.2},
                   {"release": True}, {"wait": 0.8}, {"tap": [0.70, 4.65]}, {"wait": 0.8},
                   {"tap": [-3.5, -6.5]}, {"wait": 0.6}, {"tap": [3.5, -6.5]}, {"wait": 8}],
    1: edits(1) + [{"key": "Tab"}, {"key": "Tab"}, {"wait": 0.5}, {"keys": ["Delete", "Space"]}, {"wait": 8}],
    2: edits(2) + [{"key": "Tab"}, {"key": "Tab"}, {"wait": 0.5}, {"keys": [left, left, left, "Space"]},
                   {"wait": 8}],
    7: edits(7) + [{"tap": [-3.0, -6.5]}, {"wait": 0.2}, {"press": [-1.2, 0.0]}, {"wait": 2.5},
                   {"release": True}, {"wait": 0.5}, {"tap": [3.0, -6.5]}, {"wait": 10}],
}
for n, steps in scripts.items():
    json.dump(steps, open(f"{out}/level{n}.json", "w"))
PY
failed=0
for n in 3 1 2 7; do
    set +e
    "$game" --headless --data-dir "$dir/data$n" --stage "$n" --input "$dir/level$n.json" --events - \
        --until finished --max-seconds 25 >"$dir/out$n" 2>"$dir/err$n"
    rc=$?
    set -e
    python3 - "$n" "$rc" "$dir/out$n" <<'PY' || failed=1
import json, sys
n, rc = int(sys.argv[1]), int(sys.argv[2])
events = [json.loads(l) for l in open(sys.argv[3]) if l.startswith("{")]
runs = [e["path"] for e in events if e["event"] == "train_run"]
refused = [e["reason"] for e in events if e["event"] == "start_refused"]
finished = any(e["event"] == "level_finished" for e in events)
want = {3: ([], ["crossing", "crossing"], False), 1: ([], ["stops"], False), 2: ([], ["blocked"], False),
        7: ([1, 2], [], True)}[n]
got = (runs, refused, finished)
if got != want or rc != (0 if want[2] else 3):
    print(f"level {n}: train_run {runs}, start_refused {refused}, finished {finished}, exit {rc}; wanted {want}")
    sys.exit(1)
PY
done
[ "$failed" -eq 0 ] && echo ok
exit "$failed"
