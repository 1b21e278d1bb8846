#!/usr/bin/env bash
# A board made in the level editor by scripted input goes all the way: the
# check finds it solvable, Save keeps it in the data folder as a plain level
# file the level tool checks and solves, it is played to the finish from
# "My levels" (its time kept), exported, imported into a fresh data folder
# (by the tool and by the game's Import button) and solved from the
# exported file. A board the check has not passed is not saved.
set -euo pipefail
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
game=$1
build=$2
tool="$build/trackdraw-levels"
src=${TD_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
res="$src/resources"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
run() { "$game" --headless --resources "$res" "$@" 2>>"$dir/game.err"; }
open_editor='{"device": "mouse"}, {"wait": 0.5}, {"key": "Escape"}, {"wait": 0.3},
 {"click": "Menus/Pause/Card/Editor"}, {"wait": 0.3}'

# 1. Make: a stop off the straight road and a rock on it, dragged into place.
cat >"$dir/make.json" <<EOF2
[ $open_editor,
 {"click": "Menus/Editor/Bar/Stop"}, {"wait": 0.2},
 {"press": [0, 1]}, {"move": [0.5, 1.5], "steps": 5}, {"release": true}, {"wait": 0.2},
 {"click": "Menus/Editor/Bar/Obstacle"}, {"wait": 0.2},
 {"press": [0, -1]}, {"move": [-3, 0], "steps": 5}, {"release": true}, {"wait": 0.2},
 {"click": "Menus/Editor/Bar/Save"}, {"wait": 0.2},
 {"click": "Menus/Editor/Bar/Check"}, {"wait": 0.5},
 {"click": "Menus/Editor/Bar/Save"}, {"wait": 0.3} ]
EOF2
run --data-dir "$dir/a" --input "$dir/make.json" --events "$dir/make.ev" --max-seconds 4
grep -q '"event":"editor_check".*"solvable":true' "$dir/make.ev"
mine="$dir/a/levels/my_levels.json"
[ "$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$mine")" -eq 1 ]
python3 - "$mine" <<'PY'
import json, sys
lv = json.load(open(sys.argv[1]))[0]
assert len(lv["stations"]) == 1 and len(lv["betweenStations"]) == 1 and lv["obstacles"][0]["type"] == "Rock", lv
assert (lv["betweenStations"][0]["x"], lv["betweenStations"][0]["y"]) == (0.5, 1.5), lv["betweenStations"]
assert (lv["obstacles"][0]["position"]["x"], lv["obstacles"][0]["position"]["y"]) == (-3.0, 0.0)
PY

# 2. The store is a level file the tool reads as it is.
"$tool" solve --resources "$res" --levels "$mine" -o "$dir/ans" >"$dir/solve.out"
grep -q '^level 1: solved' "$dir/solve.out"
"$tool" check --resources "$res" --solutions "$dir/ans" "$mine" | grep 'all passed' >/dev/null

# 3. Play it from "My levels" with the answer, then export everything.
python3 - "$dir/ans/level1.json" "$dir/play.json" <<'PY'
import json, sys
answer = json.load(open(sys.argv[1]))
steps = [{"device": "mouse"}, {"wait": 0.5}, {"key": "Escape"}, {"wait": 0.3},
         {"click": "Menus/Pause/Card/Editor"}, {"wait": 0.3},
         {"click": "Menus/Editor/Bar/Mine"}, {"wait": 0.3},
         {"click": "Menus/Editor/Mine/Cell1/Play"}, {"device": "touch"}] + answer + [
         {"wait": 0.5}, {"click": "Menus/Editor/Mine/Export"}, {"wait": 0.3}]
json.dump(steps, open(sys.argv[2], "w"))
PY
run --data-dir "$dir/a" --input "$dir/play.json" --events "$dir/play.ev" --max-seconds 20
grep -q '"event":"board_finished"' "$dir/play.ev"
python3 -c 'import json,sys; e=json.load(open(sys.argv[1]))[0]; assert e["origin"]=="mine" and e["best_ms"]>0 and "tap" in e["replay"], e' \
  "$dir/a/levels/my_levels_info.json"
shared="$dir/a/exports/my-levels.trackdraw"
grep -q '"version": 1' "$shared"

# 4. Into a fresh data folder: by the tool, and by the game's Import button.
"$tool" import --resources "$res" "$shared" --data-dir "$dir/b" | grep '^import: 1 boards added' >/dev/null
cmp "$mine" "$dir/b/levels/my_levels.json"
mkdir -p "$dir/c/import"
cp "$shared" "$dir/c/import/"
cat >"$dir/import.json" <<EOF2
[ $open_editor, {"click": "Menus/Editor/Bar/Mine"}, {"wait": 0.3},
 {"click": "Menus/Editor/Mine/Import"}, {"wait": 0.3} ]
EOF2
run --data-dir "$dir/c" --input "$dir/import.json" --max-seconds 3
cmp "$mine" "$dir/c/levels/my_levels.json"
python3 -c 'import json,sys; assert json.load(open(sys.argv[1]))[0]["origin"]=="imported"' "$dir/c/levels/my_levels_info.json"
[ -e "$dir/c/import/my-levels.imported" ]

# 5. The exported file is solved as it is.
"$tool" solve --resources "$res" --levels "$shared" -o "$dir/ans2" | grep '^level 1: solved' >/dev/null

# An unchecked board is not saved; a hostile import leaves the store alone.
cat >"$dir/nosave.json" <<EOF2
[ $open_editor, {"click": "Menus/Editor/Bar/Stop"}, {"wait": 0.2},
 {"click": "Menus/Editor/Bar/Save"}, {"wait": 0.3} ]
EOF2
run --data-dir "$dir/d" --input "$dir/nosave.json" --max-seconds 3
[ ! -e "$dir/d/levels/my_levels.json" ]
printf '{"trackdraw": "levels", "version": 2, "levels": []}' >"$dir/bad.trackdraw"
set +e
"$tool" import --resources "$res" "$dir/bad.trackdraw" --data-dir "$dir/b" >"$dir/bad.out" 2>&1; rc=$?
set -e
[ "$rc" -eq 1 ] && [ "$(wc -l <"$dir/bad.out")" -eq 1 ] && grep -q 'version 2 is not 1' "$dir/bad.out"
cmp "$mine" "$dir/b/levels/my_levels.json"
echo "editor round trip: ok"
