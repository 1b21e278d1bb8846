#!/usr/bin/env bash
# The level tool over the shipped levels: check passes and replays every
# solution, export reproduces the shipped file, a missing template writes
# nothing, a broken file or a broken solution fails check, render draws.
set -euo pipefail
# Run by hand as well as under ctest, the connectivity check stays on this machine.
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
build=$2
tool="$build/trackdraw-levels"
src=${TD_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
res="$src/resources"
shipped="$res/Json/level/level.json"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# The recorded solutions are the generator's output for the shipped levels.
python3 "$src/tools/levels/make_solutions.py" --check

"$tool" check --resources "$res" --solutions "$src/solutions" "$shipped" >"$dir/check.out"
count=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$shipped")
[ "$count" -ge 60 ]
grep -qx "check: $count levels, all passed" "$dir/check.out"
grep -qx "replay: $count levels played, 0 failed" "$dir/check.out"

"$tool" export --resources "$res" -o "$dir/level.json" >"$dir/export.out"
cmp "$dir/level.json" "$shipped"
grep -q '^json:' "$dir/export.out"

# Level7 missing: one "level not find", non-zero exit, no output file.
mkdir -p "$dir/res/Prefab"
cp "$res"/Prefab/Level*.json "$dir/res/Prefab/"
rm "$dir/res/Prefab/Level7.json"
set +e
"$tool" export --resources "$dir/res" -o "$dir/none.json" >"$dir/missing.out" 2>&1; rc=$?
set -e
[ "$rc" -ne 0 ]
grep -qx 'level not find' "$dir/missing.out"
[ ! -e "$dir/none.json" ]

# A stop off the board: reported, and not replayed (the game refuses such a
# file at load, as check does); exit 1.
# The broken cases play only the first 15 levels (each replay is a game run).
python3 - "$shipped" "$dir/first15.json" <<'PY'
import json, sys
json.dump(json.load(open(sys.argv[1]))[:15], open(sys.argv[2], "w"))
PY
python3 - "$dir/first15.json" "$dir/bad.json" <<'PY'
import json, sys
levels = json.load(open(sys.argv[1]))
levels[0]["betweenStations"][0]["y"] = 12.0
json.dump(levels, open(sys.argv[2], "w"))
PY
set +e
"$tool" check --resources "$res" --solutions "$src/solutions" "$dir/bad.json" >"$dir/bad.out" 2>&1; rc=$?
set -e
[ "$rc" -eq 1 ]
grep -q '^level 1: stop 1 .* is off the board' "$dir/bad.out"
grep -qx 'replay: skipped (the game refuses this file)' "$dir/bad.out"

# Content the game refuses at load, one kind each: named as the game names
# it (level, record, field), once, without replaying; exit 1.
while IFS='|' read -r edit line; do
    python3 - "$shipped" "$dir/refused.json" "$edit" <<'PY'
import json, sys
j = json.load(open(sys.argv[1]))
exec(sys.argv[3])
json.dump(j, open(sys.argv[2], "w"))
PY
    set +e
    "$tool" check --resources "$res" "$dir/refused.json" >"$dir/refused.out" 2>&1; rc=$?
    set -e
    [ "$rc" -eq 1 ] || { echo "exit $rc for: $edit"; cat "$dir/refused.out"; exit 1; }
    grep -qxF "$line" "$dir/refused.out" || { echo "missing: $line"; cat "$dir/refused.out"; exit 1; }
    # One fault, one line (a path number past the templates once had a second).
    [ "$(grep -c '^level ' "$dir/refused.out")" -eq 1 ] || { echo "more than one line for: $edit"; cat "$dir/refused.out"; exit 1; }
    grep -qx 'replay: skipped (the game refuses this file)' "$dir/refused.out"
done <<'CASES'
j[2]["stations"] = []|level 3: stations: no station pair: the level could never finish
j[4]["obstacles"].append({"type": "Cactus", "position": {"x": 0, "y": 0, "z": 0}})|level 5: obstacles[2].type: no obstacle template "Prefab/Obstacles/Cactus"
j[1]["stations"][0]["type"] = 5|level 2: stations[0].type: path number 5 has no template "Prefab/Train05"
j[6]["stations"][1]["type"] = j[6]["stations"][0]["type"]|level 7: stations[1].type: path number 1 is already used by stations[0]
CASES

# A train's cabin template gone: refused like the other path templates.
cp -r "$res" "$dir/nocabin"
rm "$dir/nocabin/Prefab/Cabin02.json"
set +e
"$tool" check --resources "$dir/nocabin" "$shipped" >"$dir/nocabin.out" 2>&1; rc=$?
set -e
[ "$rc" -eq 1 ] || { echo "exit $rc without the cabin template"; cat "$dir/nocabin.out"; exit 1; }
grep -qxF 'level 3: stations[1].type: path number 2 has no template "Prefab/Cabin02"' "$dir/nocabin.out" ||
    { echo "missing cabin line"; cat "$dir/nocabin.out"; exit 1; }

# Not JSON: the reader's error, exit 1.
echo '[{"stations": [' >"$dir/broken.json"
set +e
"$tool" check --resources "$res" "$dir/broken.json" >"$dir/broken.out" 2>&1; rc=$?
set -e
[ "$rc" -eq 1 ]
grep -q 'broken.json' "$dir/broken.out"

# Broken solutions, one fault each: level, how the solution is broken, the
# reason check must give for that level.
sol="$dir/solutions"
mkdir -p "$sol"
cp "$src"/solutions/level*.json "$sol/"
python3 - "$sol" <<'PY'
import json, os, sys
d = sys.argv[1]
def edit(n, keep):
    path = os.path.join(d, f"level{n}.json")
    steps = json.load(open(path))
    json.dump([s for s in steps if keep(s)], open(path, "w"))
edit(1, lambda s: not any(k in s for k in ("press", "move", "release")))  # stop left uncovered
edit(2, lambda s: "tap" not in s)                                        # train never started
edit(3, lambda s: "click" not in s)                                      # Next never pressed
edit(6, lambda s: s.get("tap") != [3.5, -6.5])                           # second train never started
os.remove(os.path.join(d, "level5.json"))
open(os.path.join(d, "level4.json"), "w").write('[{"press": [0,')
PY
set +e
"$tool" check --resources "$res" --solutions "$sol" "$dir/first15.json" >"$dir/sol.out" 2>&1; rc=$?
set -e
[ "$rc" -eq 1 ]
while IFS='|' read -r level reason; do
    grep -q "^level $level: replay: $reason" "$dir/sol.out" || { echo "missing: level $level: $reason"; cat "$dir/sol.out"; exit 1; }
done <<'CASES'
1|the board never became ready
2|the train of path 1 never ran, exit 3
3|no next_level event, exit 3
4|no level_start event, exit 2
5|no solution .*level5.json
6|the train of path 2 never ran
CASES
grep -qx "replay: 15 levels played, 6 failed" "$dir/sol.out"
[ "$(grep -c ': replay: ' "$dir/sol.out")" -eq 6 ]

# Render: a picture of a level as laid out; a level that does not exist fails.
"$tool" render --resources "$res" 8 -o "$dir/level8.png" >"$dir/render.out"
python3 - "$dir/level8.png" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
w, h = struct.unpack(">II", data[16:24])
assert w > 100 and h > 100, (w, h)
PY
past=$((count + 1))
set +e
"$tool" render --resources "$res" "$past" -o "$dir/past.png" >"$dir/render-past.out" 2>&1; rc=$?
set -e
[ "$rc" -eq 1 ]
grep -q "level $past does not exist" "$dir/render-past.out"
[ ! -e "$dir/past.png" ]
echo ok
