#!/usr/bin/env bash
# CPU the game takes in a real window (Xvfb) while nothing moves: the board
# at rest, then with the pause menu open, and while the pointer drags (which
# must still draw every frame). Prints each 10 s sample and the median of
# three as % of one core. A measurement, not a test: it asserts nothing.
#   bench/idle_cpu.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
bin="$build/trackdraw"
for tool in Xvfb xdotool; do command -v $tool >/dev/null || { echo "idle_cpu: needs $tool"; exit 0; }; done
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
dir=$(mktemp -d)
xpid= gpid=
cleanup() {
  [ -n "$gpid" ] && kill "$gpid" 2>/dev/null || true
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xpid=$!
for _ in $(seq 1 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$dir/display")"
SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null \
  "$bin" --data-dir "$dir/data" --events "$dir/events.jsonl" >"$dir/game.log" 2>&1 &
gpid=$!
wid=$(timeout 20 xdotool search --sync --name '^Trackdraw$')
wid=${wid%%$'\n'*} # the first, should there be more
ticks() { awk '{print $14 + $15}' "/proc/$gpid/stat"; }
hz=$(getconf CLK_TCK)
sample() {  # % of one core over `seconds`
  local seconds=$1 a b
  a=$(ticks)
  sleep "$seconds"
  b=$(ticks)
  awk -v d=$((b - a)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * d / hz / s }'
}
measure() {  # NAME: three 10 s samples and their median
  local s1 s2 s3
  s1=$(sample 10); s2=$(sample 10); s3=$(sample 10)
  median=$(printf '%s\n' "$s1" "$s2" "$s3" | sort -g | sed -n 2p)
  echo "$1: samples $s1 % $s2 % $s3 %, median $median % of a core"
}
sleep 4  # the level's opening animations end
measure "board at rest"
xdotool key --window "$wid" Escape
sleep 2
measure "pause menu open"
xdotool key --window "$wid" Escape
sleep 2
eval "$(xdotool getwindowgeometry --shell "$wid")"
# Circles over the board with the pointer down for 5 s: frames must keep coming.
xdotool mousemove --window "$wid" $((WIDTH / 2)) $((HEIGHT / 2)) mousedown 1
a=$(ticks)
for i in $(seq 1 250); do
  xdotool mousemove --window "$wid" $((WIDTH / 2 + (i % 40) - 20)) $((HEIGHT / 2 + (i % 30) - 15))
  sleep 0.02
done
b=$(ticks)
xdotool mouseup 1
echo "pointer moving: $(awk -v d=$((b - a)) -v hz="$hz" 'BEGIN { printf "%.1f", 100 * d / hz / 5 }') % of a core (drawing every frame)"
