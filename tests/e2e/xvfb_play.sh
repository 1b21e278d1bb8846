#!/usr/bin/env bash
# A person's view: the game in a real window on a virtual X server, played
# with the mouse through levels 1 and 2 (drag a road, tap the start
# station, press Next): a mouse holds the corner exactly under the pointer,
# so a road released over the stop's centre covers it. On level 3 a corner
# dragged past the window's edge stays on the board, and Ctrl+Z from the
# keyboard takes the edit back; then Escape opens the pause menu and its Quit
# ends the game. Screenshots go to
# $TD_XVFB_SHOTS when set. Skipped when the X tools are not installed.
set -euo pipefail
# Run by hand as well as under ctest, the connectivity check stays on this machine.
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
bin=$1
source "$(dirname "$0")/lib/xvfb.sh"
xvfb_init xvfb_play Xvfb xdotool import
xvfb_start 800x1000x24

launch_game --size 540x960 --data-dir "$dir/data" --events "$dir/events.jsonl"
eval "$(xdotool getwindowgeometry --shell "$wid")"  # X, Y, WIDTH, HEIGHT
[ "$WIDTH" -eq 540 ] && [ "$HEIGHT" -eq 960 ] || fail "window is ${WIDTH}x${HEIGHT}"

# World point -> screen pixel: the camera shows 2 x 10.2 units over 960 px,
# centred on the origin.
px() { awk -v x="$1" -v y="$2" -v ox="$X" -v oy="$Y" \
  'BEGIN { p = 960 / 20.4; printf "%d %d\n", ox + 270 + x * p + 0.5, oy + 480 - y * p + 0.5 }'; }
# Waits until the events hold at least $2 lines matching $1.
wait_event() {
  local pattern=$1 count=${2:-1}
  for _ in $(seq 1 300); do
    [ "$(grep -c -- "$pattern" "$dir/events.jsonl" 2>/dev/null || true)" -ge "$count" ] && return 0
    kill -0 "$gpid" 2>/dev/null || fail "the game ended while waiting for $pattern"
    sleep 0.05
  done
  fail "timed out waiting for $pattern x$count"
}
press_at() { xdotool mousemove "$1" "$2"; sleep 0.05; xdotool mousedown 1; sleep 0.08; xdotool mouseup 1; }
tap() { press_at $(px "$1" "$2"); }
# The finish panel's Next button: right of the centre, 130 px below it.
next() { press_at $((X + 412)) $((Y + 610)); }

wait_event '"event":"level_start".*"stage":1'
sleep 0.5; shot level1_start
# Level 1: press the road and release over the centre of the stop.
drag 0 0 -2.5 0
wait_event '"value":true' 1
sleep 0.6; shot level1_ready
tap 0 -6.5
wait_event '"event":"train_run"' 1
sleep 1; shot level1_running
wait_event '"event":"level_finished".*"stage":1'
sleep 0.8; shot level1_finished
next
wait_event '"event":"next_level".*"stage":2'
sleep 0.5; shot level2_start
# Level 2: bend the road to the right, round the rock.
drag 0 0 2.5 0
wait_event '"value":true' 2
sleep 0.6; shot level2_ready
tap 0 -6.5
wait_event '"event":"train_run"' 2
wait_event '"event":"level_finished".*"stage":2'
sleep 0.8; shot level2_finished
next
wait_event '"event":"next_level".*"stage":3'
sleep 0.5; shot level3_start
# Level 3: a road pulled far past the window's right edge (the screen is
# wider than the window); its corner stays on the board.
drag 1 -2.25 9 -2.25
sleep 0.5; shot level3_past_edge
xdotool key ctrl+z
wait_event '"action":"undo","event":"edit"'
sleep 0.4; shot level3_undone

# Escape opens the pause menu (the game keeps running); its Quit saves and exits.
xdotool key Escape
sleep 0.5; shot level3_paused
kill -0 "$gpid" 2>/dev/null || fail "Escape quit instead of pausing"
press_at $((X + 270)) $((Y + 690))
for _ in $(seq 1 100); do kill -0 "$gpid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$gpid" 2>/dev/null && fail "Quit in the pause menu did not quit"
wait "$gpid" || fail "the game exited with $?"
gpid=
grep -q '"stage_key": *2' "$dir/data/settings.json" || fail "stage_key is not 2"
echo ok
