# Sourced by the tests/e2e/xvfb_*.sh runs: the game in a real window on a
# virtual X server, and what every such run does around it.
#   xvfb_init NAME TOOL...   skip (exit 0) unless every tool is installed;
#                            make $dir, $shots ($TD_XVFB_SHOTS when set) and
#                            the cleanup on exit
#   xvfb_start WxHxD         an X server on a display it picks itself
#   launch_game ARG...       the game ($bin) in a window: sets $gpid, $wid
#   fail MESSAGE             says what failed with the run's last events and log
# The sourcing script sets `bin` and defines px (world point -> pixel).

xvfb_init() {
  xvfb_name=$1
  shift
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "$xvfb_name: skipped ($tool is not installed)"
      exit 0
    fi
  done
  dir=$(mktemp -d)
  shots=${TD_XVFB_SHOTS:-$dir}
  mkdir -p "$shots"
  xpid= gpid=
  trap xvfb_cleanup EXIT
}

xvfb_cleanup() {
  [ -n "$gpid" ] && kill "$gpid" 2>/dev/null || true
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$dir"
}

fail() {
  echo "$xvfb_name: $*" >&2
  [ -f "$dir/events.jsonl" ] && tail -40 "$dir/events.jsonl" >&2
  [ -f "$dir/game.log" ] && tail -40 "$dir/game.log" >&2
  exit 1
}

xvfb_start() {
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
  xpid=$!
  for _ in $(seq 1 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
  [ -s "$dir/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -1 "$dir/display")"
}

launch_game() {
  # The X11 and GL driver libraries a real window loads keep allocations of
  # their own to exit; leak checking stays on for every headless run instead.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null \
    "$bin" "$@" >"$dir/game.log" 2>&1 &
  gpid=$!
  wid=$(timeout 20 xdotool search --sync --name '^Trackdraw$') || fail "no game window"
  wid=${wid%%$'\n'*} # the first, should there be more
}

# A mouse drag between two world points, in 30 steps.
drag() {
  local ax ay bx by i
  read -r ax ay < <(px "$1" "$2")
  read -r bx by < <(px "$3" "$4")
  xdotool mousemove "$ax" "$ay"; sleep 0.1
  xdotool mousedown 1; sleep 0.1
  for i in $(seq 1 30); do
    xdotool mousemove $((ax + (bx - ax) * i / 30)) $((ay + (by - ay) * i / 30)); sleep 0.02
  done
  sleep 0.1; xdotool mouseup 1
}

shot() { import -window root "$shots/$1.png"; }
