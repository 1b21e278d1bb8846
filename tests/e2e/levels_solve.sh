#!/usr/bin/env bash
# The solver over the shipped levels, from scratch: every level solved, each
# written answer played by the game to the next level before it counts,
# without the recorded solutions. A board whose stop is walled in is unsolved with its
# reason; bad arguments exit 2.
# The time limit is generous: sanitizer builds on a shared machine run far slower.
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
count=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$shipped")

"$tool" solve --time-limit 120 --resources "$res" -o "$dir/answers" >"$dir/solve.out"
[ "$(grep -c '^level [0-9]*: solved, [0-9]* corners, [0-9.]* difficulty, [0-9]* ms$' "$dir/solve.out")" -eq "$count" ] ||
  { cat "$dir/solve.out"; exit 1; }
[ "$(ls "$dir/answers"/level*.json | wc -l)" -eq "$count" ]
grep -q '^| 12 | 3 | 3 |' "$dir/answers/report.md"
# "solved" means the game played the written answer to --until next (no
# recorded solution involved); the answers differ from the recorded ones.
if cmp -s "$dir/answers/level11.json" "$src/solutions/level11.json"; then exit 1; fi

# Some levels by number, from another level file: only those are written.
cp "$shipped" "$dir/copy.json"
"$tool" solve --time-limit 120 --resources "$res" --levels "$dir/copy.json" 3 12 -o "$dir/two" >"$dir/two.out"
[ "$(grep -c ': solved,' "$dir/two.out")" -eq 2 ]
[ "$(ls "$dir/two"/level*.json | xargs -n1 basename | tr '\n' ' ')" = "level12.json level3.json " ]

# Stop 1 walled in by two ponds and two rocks; level 2 is fine.
python3 - "$shipped" "$dir/walled.json" <<'PY'
import json, sys
levels = json.load(open(sys.argv[1]))
walled = {"stations": [{"type": 1, "start": {"x": -3.0, "y": -6.0, "z": 0.0}, "end": {"x": 3.0, "y": 6.0, "z": 0.0}}],
          "obstacles": [{"type": t, "position": {"x": x, "y": y, "z": 0.0}}
                        for t, x, y in (("Pond", 0.0, 1.3), ("Pond", 0.0, -1.3), ("Rock", 1.5, 0.0), ("Rock", -1.5, 0.0))],
          "betweenStations": [{"x": 0.0, "y": 0.0, "z": 0.0}]}
json.dump([walled, levels[1]], open(sys.argv[2], "w"))
PY
set +e
"$tool" solve --resources "$res" --levels "$dir/walled.json" -o "$dir/walled" >"$dir/walled.out" 2>&1; rc=$?
set -e
[ "$rc" -eq 1 ] || { cat "$dir/walled.out"; exit 1; }
grep -qx 'level 1: unsolved (stop 1 at (0.0, 0.0) is walled in: no road can reach it)' "$dir/walled.out"
grep -q '^level 2: solved' "$dir/walled.out"
[ ! -e "$dir/walled/level1.json" ] && [ -e "$dir/walled/level2.json" ]

# Generated boards: the same seed gives the same templates; a fresh level
# set made of them exports, and solve answers every one.
"$tool" generate --resources "$res" --count 3 --seed 11 --difficulty medium -o "$dir/gen1" >"$dir/gen1.out"
"$tool" generate --resources "$res" --count 3 --seed 11 --difficulty medium --first 1 -o "$dir/gen2" >"$dir/gen2.out"
diff -r "$dir/gen1" "$dir/gen2"
[ "$(grep -c '^Level[1-3]: medium, [1-3] paths, ' "$dir/gen1.out")" -eq 3 ]
"$tool" generate --resources "$res" --count 2 --seed 12 --difficulty hard --first 4 -o "$dir/gen1" >/dev/null
# The easy band too: each board needs a corner and stays under difficulty 5.
"$tool" generate --resources "$res" --count 2 --seed 3 --difficulty easy -o "$dir/easy" >"$dir/easy.out"
[ "$(grep -c '^Level[12]: easy, [12] paths, .* [1-9][0-9]* corners, [0-4]\.[0-9] difficulty, [0-9.]* clearance, style rim$' "$dir/easy.out")" -eq 2 ] ||
  { cat "$dir/easy.out"; exit 1; }
mkdir -p "$dir/genres"
cp -r "$res"/. "$dir/genres/"
rm "$dir/genres/Prefab"/Level*.json
cp "$dir/gen1"/Level*.json "$dir/genres/Prefab/"
"$tool" export --resources "$dir/genres" >/dev/null
"$tool" check --resources "$dir/genres" --solutions "$dir/none" >"$dir/gencheck.out" 2>&1 || true
grep -q '^check: 5 levels' "$dir/gencheck.out"
# Only the replays fail (there are no recorded solutions); no static problem.
if grep -v ': replay: ' "$dir/gencheck.out" | grep '^level ' >/dev/null; then cat "$dir/gencheck.out"; exit 1; fi
"$tool" solve --time-limit 120 --resources "$dir/genres" -o "$dir/genanswers" >"$dir/gensolve.out"
[ "$(grep -c ': solved,' "$dir/gensolve.out")" -eq 5 ]
# Mirror images: level 22 is the flip of level 107, so only 107's mirror and
# turn are new; level 3 has no obstacles, as level 1, so none of its are.
"$tool" variants --resources "$res" 107 3 -o "$dir/variants" >"$dir/variants.out"
grep -q '^Level1: variant, .* style mirror of level 107$' "$dir/variants.out"
grep -q '^Level2: variant, .* style turn of level 107$' "$dir/variants.out"
grep -qx 'variants: 6 mirror images, 4 not new (a station or obstacle layout already there), 0 not answered or not played, 2 kept' "$dir/variants.out" ||
  { cat "$dir/variants.out"; exit 1; }
[ -e "$dir/variants/Level2.json" ] && [ ! -e "$dir/variants/Level3.json" ]
# A stop in a cove only one road can hold: the other road's search ran to its end.
"$tool" reach --resources "$res" 19 >"$dir/reach.out"
grep -qx 'level 19 stop 1 at (2.4, 4.3): only road 1 can hold it (road 2: no solution with up to 4 corners)' "$dir/reach.out" ||
  { cat "$dir/reach.out"; exit 1; }
set +e
"$tool" generate --resources "$res" --count 2 --seed 1 --difficulty brutal -o "$dir/x" >"$dir/band.out" 2>&1; rc=$?
set -e
[ "$rc" -eq 2 ] && grep -q 'is not easy, medium or hard' "$dir/band.out"

# Bad input: exit 2 with one line naming the problem.
while IFS='|' read -r args message; do
    set +e
    # shellcheck disable=SC2086
    "$tool" solve --resources "$res" $args >"$dir/bad.out" 2>&1; rc=$?
    set -e
    [ "$rc" -eq 2 ] || { echo "solve $args: exit $rc"; cat "$dir/bad.out"; exit 1; }
    grep -q -- "$message" "$dir/bad.out" || { echo "solve $args:"; cat "$dir/bad.out"; exit 1; }
done <<CASES
-o $dir/x 0|"0" is not a level number
-o $dir/x $((count + 1))|is not a level number
--levels $dir/none.json -o $dir/x|cannot read $dir/none.json
1|solve needs -o DIR
--time-limit soon -o $dir/x|is not a number of seconds
CASES
echo '[{"stations": [' >"$dir/broken.json"
set +e
"$tool" solve --resources "$res" --levels "$dir/broken.json" -o "$dir/x" >"$dir/broken.out" 2>&1; rc=$?
set -e
[ "$rc" -eq 2 ] && grep -q 'broken.json' "$dir/broken.out"
echo ok
