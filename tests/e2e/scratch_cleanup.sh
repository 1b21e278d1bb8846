#!/usr/bin/env bash
# The level tool's scratch folders: a run stopped by SIGINT or SIGTERM while
# it replays leaves none behind, and one a killed run left (its process
# gone) is swept by the next run; a live run's folder is left alone.
set -uo pipefail
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
build=$2
tool="$build/trackdraw-levels"
src=${TD_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
failed=0
for sig in INT TERM; do
  t="$top/$sig"
  mkdir -p "$t"
  TMPDIR=$t "$tool" check --resources "$src/resources" --solutions "$src/solutions" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 200); do [ -n "$(ls "$t")" ] && break; sleep 0.05; done
  sleep 0.5
  kill -s "$sig" "$pid"
  wait "$pid"
  sleep 0.2
  left=$(find "$t" -mindepth 1 | head -3)
  if [ -n "$left" ]; then echo "FAIL SIG$sig left: $left"; failed=1; else echo "ok   SIG$sig: no scratch left"; fi
done
t="$top/stale"
mkdir -p "$t/trackdraw-replay-999999999-abcdef/data" "$t/trackdraw-replay-$$-ghijkl"
TMPDIR=$t "$tool" region --resources "$src/resources" >/dev/null 2>&1
[ ! -e "$t/trackdraw-replay-999999999-abcdef" ] || { echo "FAIL a dead run's folder was not swept"; failed=1; }
[ -d "$t/trackdraw-replay-$$-ghijkl" ] || { echo "FAIL a live run's folder was swept"; failed=1; }
[ "$failed" -eq 0 ] && echo "ok   stale folders swept, live ones kept"
exit $failed
