#!/usr/bin/env bash
# The desktop window and its menus, as a person meets them on a 1366x768
# laptop: the first window is the largest 9:16 one that fits; Escape stops
# a running train under the pause menu and Escape lets it go on; F11 twice
# gives back the same window; a setting changed in the menu is still in
# force after a restart, in the remembered window. Screenshots go to
# $TD_XVFB_SHOTS when set. Skipped when the X tools are not installed.
set -euo pipefail
# Run by hand as well as under ctest, the connectivity check stays on this machine.
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
bin=$1
source "$(dirname "$0")/lib/xvfb.sh"
xvfb_init xvfb_menus Xvfb xdotool import compare
xvfb_start 1366x768x24

start_game() {
  : >"$dir/events.jsonl"
  launch_game --data-dir "$dir/data" --events "$dir/events.jsonl"
  wait_event '"event":"level_start"'
  sleep 0.5
  geometry
}
geometry() { eval "$(xdotool getwindowgeometry --shell "$wid")"; }  # X, Y, WIDTH, HEIGHT
wait_event() {
  local pattern=$1
  for _ in $(seq 1 300); do
    grep -q -- "$pattern" "$dir/events.jsonl" 2>/dev/null && return 0
    kill -0 "$gpid" 2>/dev/null || fail "the game ended while waiting for $pattern"
    sleep 0.05
  done
  fail "timed out waiting for $pattern"
}
# World point -> screen pixel: 2 x 10.2 units over the window's height.
px() { awk -v x="$1" -v y="$2" -v ox="$X" -v oy="$Y" -v w="$WIDTH" -v h="$HEIGHT" \
  'BEGIN { p = h / 20.4; printf "%d %d\n", ox + w / 2 + x * p + 0.5, oy + h / 2 - y * p + 0.5 }'; }
# Menu point (canvas units from the centre, y up; the menus keep 540x960 in view) -> screen pixel.
ui() { awk -v x="$1" -v y="$2" -v ox="$X" -v oy="$Y" -v w="$WIDTH" -v h="$HEIGHT" \
  'BEGIN { s = w / 540; if (h / 960 < s) s = h / 960; printf "%d %d\n", ox + w / 2 + x * s + 0.5, oy + h / 2 - y * s + 0.5 }'; }
press_at() { xdotool mousemove "$1" "$2"; sleep 0.05; xdotool mousedown 1; sleep 0.08; xdotool mouseup 1; sleep 0.2; }
same() { [ "$(compare -metric AE "$shots/$1.png" "$shots/$2.png" null: 2>&1 || true)" = "0" ]; }
quit_from_menu() {
  xdotool key Escape; sleep 0.4
  press_at $(ui 0 -210)
  for _ in $(seq 1 100); do kill -0 "$gpid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$gpid" 2>/dev/null && fail "Quit in the pause menu did not quit"
  wait "$gpid" || fail "the game exited with $?"
  gpid=
}

start_game
# 90% of 768 is 691 pixels; 9:16 of that is 388 wide.
[ "$WIDTH" -eq 388 ] && [ "$HEIGHT" -eq 691 ] || fail "first window is ${WIDTH}x${HEIGHT}, not 388x691"
shot first_window
# The window carries the game's icon (xprop draws it as text).
if command -v xprop >/dev/null; then
  # Only the start is read: xprop may then die of a closed pipe, which is no failure.
  icon=$(xprop -id "$wid" -notype _NET_WM_ICON 2>/dev/null | head -c 200 || true)
  [[ "$icon" == *"Icon (64 x 64)"* ]] || fail "the window has no 64x64 icon: ${icon:0:80}"
fi

# Level 1, a train on its way; Escape while it runs.
drag 0 0 -2.5 0
wait_event '"event":"ready".*"value":true'
sleep 0.6
press_at $(px 0 -6.5)
wait_event '"event":"train_run"'
sleep 0.8
xdotool key Escape
sleep 0.4; shot paused_a
sleep 1.0; shot paused_b
same paused_a paused_b || fail "the picture changed under the pause menu (game time ran on)"
xdotool key Escape
sleep 0.6; shot resumed
same paused_b resumed && fail "Escape did not resume"
grep -q '"event":"level_finished"' "$dir/events.jsonl" && fail "the level finished while paused"

# F11 and back: the same window.
geometry; before="${WIDTH}x${HEIGHT}+${X}+${Y}"
xdotool key F11; sleep 1.0; geometry
[ "$WIDTH" -eq 1366 ] && [ "$HEIGHT" -eq 768 ] || fail "F11 gave ${WIDTH}x${HEIGHT}, not the whole screen"
shot fullscreen
xdotool key F11; sleep 1.0; geometry
[ "${WIDTH}x${HEIGHT}+${X}+${Y}" = "$before" ] || fail "F11 twice gave ${WIDTH}x${HEIGHT}+${X}+${Y}, not $before"

# Train speed 2x in the settings, then quit and start again.
xdotool key Escape; sleep 0.4
press_at $(ui 0 -130)           # Settings
press_at $(ui 125 12)           # Train speed: 1x -> 2x
shot settings_changed
press_at $(ui 0 -318)           # Back to the pause menu
xdotool key Escape; sleep 0.3   # and to the board
grep -q '"train_speed": *2' "$dir/data/settings.json" || fail "train speed was not stored at once"
quit_from_menu

start_game
[ "${WIDTH}x${HEIGHT}+${X}+${Y}" = "$before" ] || fail "the restart opened ${WIDTH}x${HEIGHT}+${X}+${Y}, not $before"
xdotool key Escape; sleep 0.4
press_at $(ui 0 -130)
sleep 0.3; shot settings_after_restart
grep -q '"train_speed": *2' "$dir/data/settings.json" || fail "train speed lost on restart"
press_at $(ui 0 -318)           # Back to the pause menu
xdotool key Escape; sleep 0.3   # and to the board
quit_from_menu
echo ok
