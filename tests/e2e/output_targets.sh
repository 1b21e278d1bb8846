#!/usr/bin/env bash
# Every program's outputs against targets that are not plain files: a folder,
# a link, a FIFO nobody reads, a device that is always full, one of the
# program's own inputs or stored files, the installed content. Nothing may be
# replaced or removed; a failed output is one line and a non-zero exit.
# As root the device case runs in a private mount namespace on a tmpfs with
# a full-device node of its own, so the machine's /dev is never at stake.
set -uo pipefail
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
game=$1
build=$2
levels="$build/trackdraw-levels"
stats="$build/trackdraw-stats"
src=${TD_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0

# kind PATH -> what the path is now (without following a link)
kind() {
  if [ -L "$1" ]; then echo link
  elif [ -p "$1" ]; then echo fifo
  elif [ -c "$1" ]; then echo chardev
  elif [ -d "$1" ]; then echo folder
  elif [ -f "$1" ]; then echo file
  elif [ -e "$1" ]; then echo other
  else echo none; fi
}

# expect NAME TARGET KIND_AFTER CMD... : the command fails within 60 s with
# one line on stderr that names the target, and the target is still KIND_AFTER.
expect_refused() {
  local name=$1 target=$2 after=$3
  shift 3
  timeout 60 "$@" >"$dir/out" 2>"$dir/err"
  local rc=$?
  local why=""
  [ "$rc" -eq 124 ] && why="blocked (killed after 60 s)"
  [ -z "$why" ] && [ "$rc" -eq 0 ] && why="exit 0"
  [ -z "$why" ] && [ "$(kind "$target")" != "$after" ] && why="target is now $(kind "$target"), was $after"
  [ -z "$why" ] && ! grep -qF -- "$target" "$dir/err" && why="no line naming $target"
  if [ -n "$why" ]; then
    echo "FAIL $name: $why"
    sed 's/^/    /' "$dir/err" | head -5
    failed=1
  else
    echo "ok   $name: $(grep -F -- "$target" "$dir/err" | head -1)"
  fi
}

# The game as a command (timeout runs commands, not functions).
printf '#!/bin/sh\nexec "%s" --headless --data-dir "%s" --max-seconds 0.1 "$@"\n' "$game" "$dir/data" >"$dir/run_game"
chmod +x "$dir/run_game"
run_game="$dir/run_game"
"$run_game" --events "$dir/events.jsonl" >/dev/null 2>&1 || { echo "FAIL the game did not run"; exit 1; }
events="$dir/data/analytics/events.jsonl"
[ -s "$events" ] || { echo "FAIL the game kept no analytics events"; exit 1; }

mkdir -p "$dir/folder" "$dir/empty"
touch "$dir/folder/keep"
mkfifo "$dir/fifo"
echo precious >"$dir/precious"
ln -s "$dir/precious" "$dir/link"

for target in empty fifo link; do
  after=$(kind "$dir/$target")
  expect_refused "render -o $target" "$dir/$target" "$after" "$levels" render 1 -o "$dir/$target"
  expect_refused "export -o $target" "$dir/$target" "$after" "$levels" export -o "$dir/$target"
  expect_refused "screenshot $target" "$dir/$target" "$after" "$run_game" --screenshot "$dir/$target"
  expect_refused "events $target" "$dir/$target" "$after" "$run_game" --events "$dir/$target"
  expect_refused "stats --html $target" "$dir/$target" "$after" "$stats" --html "$dir/$target" "$events"
done
[ "$(cat "$dir/precious")" = precious ] || { echo "FAIL the link's target was written"; failed=1; }

# A program's own inputs and stored files are never an output.
expect_refused "stats --html its input" "$events" file "$stats" --html "$events" "$dir/data"
cp "$dir/data/settings.json" "$dir/settings.before"
expect_refused "events over settings" "$dir/data/settings.json" file "$run_game" --events "$dir/data/settings.json"
cmp -s "$dir/settings.before" "$dir/data/settings.json" || { echo "FAIL settings.json changed"; failed=1; }
expect_refused "screenshot over settings" "$dir/data/settings.json" file \
  "$run_game" --screenshot "$dir/data/settings.json"
cmp -s "$dir/settings.before" "$dir/data/settings.json" || { echo "FAIL settings.json changed"; failed=1; }
if timeout 60 "$stats" --html '' "$events" >/dev/null 2>"$dir/err" || [ "$(wc -l <"$dir/err")" -ne 1 ]; then
  echo "FAIL stats --html '': exit 0 or not one line"; failed=1
else
  echo "ok   stats --html '': $(cat "$dir/err")"
fi

# The installed content is never written: export with no -o from an install.
inst="$dir/inst"
mkdir -p "$inst/bin" "$inst/share"
cp "$levels" "$inst/bin/"
cp -rL "$src/resources" "$inst/share/trackdraw"
shipped="$inst/share/trackdraw/Json/level/level.json"
cp "$shipped" "$dir/level.before"
expect_refused "export into the install" "$shipped" file "$inst/bin/trackdraw-levels" export
cmp -s "$dir/level.before" "$shipped" || { echo "FAIL the installed level file changed"; failed=1; }

# A device that is always full, as root on a private tmpfs.
if [ "$(id -u)" = 0 ] && command -v unshare >/dev/null && unshare -m true 2>/dev/null; then
  cat >"$dir/dev.sh" <<'SH'
set -u
d=$1; game=$2; levels=$3; stats=$4; events=$5; data=$6
mount -t tmpfs tdtest "$d" || exit 90
mknod "$d/full" c 1 7 || exit 91
rc=0
for what in render export screenshot events html; do
  case $what in
    render) timeout 60 "$levels" render 1 -o "$d/full" ;;
    export) timeout 60 "$levels" export -o "$d/full" ;;
    screenshot) timeout 60 "$game" --headless --data-dir "$data" --max-seconds 0.1 --screenshot "$d/full" ;;
    events) timeout 60 "$game" --headless --data-dir "$data" --max-seconds 0.1 --events "$d/full" ;;
    html) timeout 60 "$stats" --html "$d/full" "$events" ;;
  esac >/dev/null 2>"$d/err"
  r=$?
  line=$(grep -F "$d/full" "$d/err" | head -1)
  if [ -c "$d/full" ] && [ "$r" -ne 0 ] && [ "$r" -ne 124 ] && [ -n "$line" ]; then
    echo "ok   $what -o full device: still a character device, exit $r: $line"
  else
    echo "FAIL $what -o full device: now $(stat -c %F "$d/full" 2>/dev/null || echo gone), exit $r"
    sed 's/^/    /' "$d/err" | head -3
    rm -rf "$d/full"; mknod "$d/full" c 1 7
    rc=1
  fi
done
umount "$d"
exit $rc
SH
  mkdir -p "$dir/ns"
  unshare -m bash "$dir/dev.sh" "$dir/ns" "$game" "$levels" "$stats" "$events" "$dir/data" || failed=1
else
  echo "skip full-device cases (needs root and unshare -m)"
fi

[ "$failed" -eq 0 ] || exit 1
echo "output targets: all refused or failed loudly, nothing replaced"
