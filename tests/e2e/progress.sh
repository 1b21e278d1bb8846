#!/usr/bin/env bash
# Progress survives the process: finish level 1, end the process while the
# finish panel is up (cleanly, then with SIGKILL the moment the completion
# is reported), start again on the same data dir: level 2 is laid out and
# its title reads "Level 2".
set -euo pipefail
# Run by hand as well as under ctest, the connectivity check stays on this machine.
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
bin=$1
dir=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
export SDL_VIDEODRIVER=dummy
fail() { echo "progress: $*" >&2; exit 1; }
command -v convert >/dev/null || fail "needs ImageMagick's convert"

# Level 1 solved, but the panel's Next button is never pressed.
cat >"$dir/level1.json" <<'EOF'
[{"press":[0,-1.1]},{"move":[-2.55,-1.1],"steps":30},{"release":true},{"wait":0.5},{"tap":[0,-6.5]},{"wait":6}]
EOF

# The title strip of a screenshot (540x960) as a pixel digest.
title() { convert "$1" -crop 420x64+60+12 +repage -alpha off -depth 8 rgb:- | md5sum | cut -d' ' -f1; }

# Reference titles from runs started directly at a level.
for n in 1 2; do
  "$bin" --headless --data-dir "$dir/ref$n" --stage "$n" --until idle --max-seconds 5 \
    --screenshot "$dir/ref$n.png" >/dev/null 2>&1 || fail "reference run at level $n failed"
done
ref1=$(title "$dir/ref1.png")
ref2=$(title "$dir/ref2.png")
[ "$ref1" != "$ref2" ] || fail "the titles of level 1 and 2 look the same"

# Starts the game on a data dir and checks that level 2 is on the board.
expect_level2() {
  local data=$1 label=$2
  "$bin" --headless --data-dir "$data" --events "$dir/$label.restart.jsonl" --until idle --max-seconds 5 \
    --screenshot "$dir/$label.png" >/dev/null 2>&1 || fail "$label: restart failed"
  grep -q '"event":"level_start".*"stage":2' "$dir/$label.restart.jsonl" || fail "$label: restart did not lay out level 2"
  ! grep -q '"stage":1' "$dir/$label.restart.jsonl" || fail "$label: restart still at level 1"
  [ "$(title "$dir/$label.png")" = "$ref2" ] || fail "$label: the title does not read Level 2"
}

# 1. Clean exit at the moment the level is finished.
"$bin" --headless --data-dir "$dir/clean" --input "$dir/level1.json" --events "$dir/clean.jsonl" \
  --until finished --max-seconds 30 >/dev/null 2>&1 || fail "clean: level 1 was not finished"
grep -q '"event":"level_finished".*"stage":1' "$dir/clean.jsonl" || fail "clean: no level_finished"
grep -q '"stage_key": *1' "$dir/clean/settings.json" || fail "clean: stage_key is not 1"
expect_level2 "$dir/clean" clean

# 2. SIGKILL right after the completion is reported: the counter must
# already be on disk (the game runs on, idle, until it is killed).
"$bin" --headless --data-dir "$dir/kill" --input "$dir/level1.json" --events "$dir/kill.jsonl" \
  --max-seconds 100000 >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 2000); do
  grep -q '"event":"level_finished"' "$dir/kill.jsonl" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || fail "kill: the game ended before finishing level 1"
  sleep 0.01
done
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=
grep -q '"event":"level_finished".*"stage":1' "$dir/kill.jsonl" || fail "kill: level 1 was not finished in time"
! grep -q '"event":"next_level"' "$dir/kill.jsonl" || fail "kill: the panel was already left"
grep -q '"stage_key": *1' "$dir/kill/settings.json" || fail "kill: stage_key is not 1 after SIGKILL"
expect_level2 "$dir/kill" kill

echo ok
