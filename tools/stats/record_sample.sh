#!/usr/bin/env bash
# Records a sample of players for the report (tests/fixtures/stats): each
# player plays some levels through their recorded solutions with a thinking
# pause of their own before each, some come in through a campaign link, some
# leave in the middle of a level, and an operator runs the ad test screen.
# usage: tools/stats/record_sample.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$1 out=$2
src=$(cd "$(dirname "$0")/../.." && pwd)
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null TRACKDRAW_NET_CHECK_URL=http://127.0.0.1:9/
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
RANDOM=20261230
# player: levels finished, how they leave (in the next level, or on the
# finish panel of the last), campaign
players=("9 level -" "6 panel winter" "3 level winter" "12 level spring" "2 panel -" "7 level spring"
  "1 level -" "5 panel winter" "4 level -" "10 level winter" "2 level -" "8 panel spring")
n=0
for p in "${players[@]}"; do
  read -r levels leaves campaign <<<"$p"
  n=$((n + 1))
  data="$tmp/p$n"
  mkdir -p "$data"
  link=()
  [ "$campaign" != "-" ] && link=(--open-url "trackdraw://play?utm_campaign=$campaign&utm_medium=cpc")
  thinks=()
  for level in $(seq 1 "$levels"); do thinks+=("$(( (RANDOM % 200) / 10 )).$((RANDOM % 10))"); done
  python3 - "$src/solutions" "$leaves" "${thinks[@]}" >"$tmp/in.json" <<'PY'
import json, sys
solutions, leaves, thinks = sys.argv[1], sys.argv[2], sys.argv[3:]
script = []
for level, think in enumerate(thinks, 1):
    steps = json.load(open(f"{solutions}/level{level}.json"))
    if leaves == "panel" and level == len(thinks):
        steps = [s for s in steps if "click" not in s]
    script += [{"wait": float(think)}] + steps
script.append({"wait": 3.0})
print(json.dumps(script))
PY
  "$build/trackdraw" --headless --data-dir "$data" --input "$tmp/in.json" --until idle --max-seconds 900 \
    "${link[@]}" 2>/dev/null
  if [ $((n % 4)) = 0 ]; then
    "$build/trackdraw" --headless --scene AdTest --data-dir "$data" --input "$src/tests/fixtures/adtest_reward_skip.json" \
      --until idle --max-seconds 30 2>/dev/null
  fi
  cp "$data/analytics/events.jsonl" "$out/player$n.jsonl"
done
