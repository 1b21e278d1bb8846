#!/usr/bin/env bash
# The game against the environment it starts in: no HOME, a relative
# XDG_DATA_HOME, no display, a headless run with no end, and the stop
# signals a desktop or a terminal sends.
set -uo pipefail
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
bin=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
failed=0
# row NAME WANT_EXIT PATTERN CMD...: exit code and exactly one stderr line matching PATTERN.
row() {
  local name=$1 want=$2 pattern=$3
  shift 3
  timeout 30 "$@" >"$dir/out" 2>"$dir/err" </dev/null
  local rc=$? hits
  hits=$(grep -cE -- "$pattern" "$dir/err")
  if [ "$rc" -ne "$want" ] || [ "$hits" -ne 1 ]; then
    echo "FAIL $name: exit $rc (want $want), $hits lines match /$pattern/"
    sed 's/^/    | /' "$dir/err" | head -5
    failed=1
  else
    echo "ok   $name"
  fi
}
game=(env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null)

row no_home 2 'HOME is not set' env -u HOME -u XDG_DATA_HOME -u TRACKDRAW_DATA_DIR "${game[@]}" "$bin" --headless --max-seconds 0.2
[ -e "$dir/.trackdraw" ] && { echo "FAIL no_home: data written into the working folder"; failed=1; }

mkdir -p home
env -u TRACKDRAW_DATA_DIR HOME="$dir/home" XDG_DATA_HOME=rel "${game[@]}" "$bin" --headless --max-seconds 0.2 \
  >/dev/null 2>&1 </dev/null
if [ -e "$dir/rel" ] || [ ! -f "$dir/home/.local/share/trackdraw/settings.json" ]; then
  echo "FAIL relative_xdg: a relative XDG_DATA_HOME was used"; failed=1
else
  echo "ok   relative_xdg ignored"
fi

row no_display 2 'no display.*running headless' env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy \
  "$bin" --data-dir "$dir/d1"
grep -q 'needs --until, --max-seconds or --soak' "$dir/err" || { echo "FAIL no_display: no refusal of the endless run"; failed=1; }
row headless_no_end 2 'needs --until, --max-seconds or --soak' "${game[@]}" "$bin" --headless --data-dir "$dir/d2"

# A stop signal mid-run: progress saved, exit 0.
for sig in TERM INT; do
  "${game[@]}" "$bin" --headless --data-dir "$dir/s$sig" --stage 3 --max-seconds 1000000 >"$dir/out" 2>"$dir/err" &
  pid=$!
  for _ in $(seq 1 100); do [ -f "$dir/s$sig/settings.json" ] && break; sleep 0.05; done
  sleep 0.3
  kill -s "$sig" "$pid"
  wait "$pid"
  rc=$?
  if [ "$rc" -ne 0 ] || ! grep -q "stopped by SIG$sig" "$dir/err" || ! grep -q '"stage_key": 2' "$dir/s$sig/settings.json"; then
    echo "FAIL SIG$sig: exit $rc"; sed 's/^/    | /' "$dir/err" | head -3; failed=1
  else
    echo "ok   SIG$sig saves and exits 0"
  fi
done
exit $failed
