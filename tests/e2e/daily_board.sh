#!/usr/bin/env bash
# The daily board of 14 consecutive dates: the game prints the same lines on
# a second run and the same as the level tool (one generator, one seed per
# date), every board solvable, no two alike, each in its weekday's
# difficulty range. The browser build's lines are compared in the web stage.
set -euo pipefail
game=$1
build=$2
src=${TD_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
res="$src/resources"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
first=2027-01-04 # a Monday: two whole weeks
"$game" --resources "$res" --print-daily $first --days 14 >"$dir/one"
"$game" --resources "$res" --print-daily $first --days 14 >"$dir/two"
cmp "$dir/one" "$dir/two" || { echo "daily: two runs of the game differ"; diff "$dir/one" "$dir/two"; exit 1; }
"$build/trackdraw-levels" daily --resources "$res" $first --days 14 2>&1 | grep '^daily ' >"$dir/tool"
cmp "$dir/one" "$dir/tool" || { echo "daily: the game and the level tool differ"; diff "$dir/one" "$dir/tool"; exit 1; }
python3 "$src/tests/e2e/lib/daily_check.py" "$dir/one" 14
# A date that is not one is refused with one line.
if "$game" --resources "$res" --print-daily 2027-02-30 >"$dir/out" 2>"$dir/err"; then
  echo "daily: 2027-02-30 was taken for a date"
  exit 1
fi
[ "$(wc -l <"$dir/err")" -eq 1 ] && grep -q 'not a date' "$dir/err"
echo "daily: 14 boards from $first, identical twice and in the tool, all checks passed"
