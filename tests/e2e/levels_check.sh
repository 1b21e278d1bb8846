#!/usr/bin/env bash
# The level tool over the shipped levels: check passes, export reproduces the
# shipped file, a missing template writes nothing, a broken file fails check.
set -euo pipefail
build=$2
tool="$build/trackdraw-levels"
src=${TD_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
res="$src/resources"
shipped="$res/Json/level/level.json"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$tool" check --resources "$res" "$shipped" >"$dir/check.out"
grep -q '^check: 15 levels' "$dir/check.out"
grep -q '^replay: ' "$dir/check.out"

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

# Two pairs with one number and a stop off the board: both reported, exit 1.
python3 - "$shipped" "$dir/bad.json" <<'PY'
import json, sys
levels = json.load(open(sys.argv[1]))
levels[2]["stations"][1]["type"] = levels[2]["stations"][0]["type"]
levels[0]["betweenStations"][0]["y"] = 12.0
json.dump(levels, open(sys.argv[2], "w"))
PY
set +e
"$tool" check --resources "$res" "$dir/bad.json" >"$dir/bad.out" 2>&1; rc=$?
set -e
[ "$rc" -eq 1 ]
grep -q '^level 1: stop 1 .* is off the board' "$dir/bad.out"
grep -q '^level 3: path 1 appears more than once' "$dir/bad.out"

# Not JSON: the reader's error, exit 1.
echo '[{"stations": [' >"$dir/broken.json"
set +e
"$tool" check --resources "$res" "$dir/broken.json" >"$dir/broken.out" 2>&1; rc=$?
set -e
[ "$rc" -eq 1 ]
grep -q 'broken.json' "$dir/broken.out"
echo ok
