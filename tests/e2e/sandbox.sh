#!/usr/bin/env bash
# The sandbox loop end to end: a scripted drag through a trigger volume.
set -euo pipefail
# Run by hand as well as under ctest, the connectivity check stays on this machine.
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
src=${TD_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
"$bin" --headless --data-dir "$dir/data" --scene Sandbox --input "$src/tests/fixtures/sandbox_drag.json" \
  --events "$dir/events.jsonl" --until idle --max-seconds 20
grep -q '"event":"contact_enter".*"other":"Block"' "$dir/events.jsonl"
grep -q '"event":"contact_exit".*"other":"Block"' "$dir/events.jsonl"
# enter comes before exit, and the drag ends where the script let go
enter=$(grep -n -m1 contact_enter "$dir/events.jsonl" | cut -d: -f1)
exit_=$(grep -n -m1 contact_exit "$dir/events.jsonl" | cut -d: -f1)
[ "$enter" -lt "$exit_" ]
grep -q '"event":"drag_end".*"x":-3' "$dir/events.jsonl"
# unknown flags and scenes exit 2 with one line
set +e
"$bin" --headless --data-dir "$dir/data" --bogus 2>"$dir/err"; rc=$?
set -e
[ "$rc" -eq 2 ] && [ "$(wc -l <"$dir/err")" -eq 1 ]
set +e
"$bin" --headless --data-dir "$dir/data" --scene ../../etc 2>"$dir/err"; rc=$?
set -e
[ "$rc" -eq 2 ]
echo ok
