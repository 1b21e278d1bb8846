#!/usr/bin/env bash
# Sixty-two levels in one process by replaying the recorded solutions, past
# the closing screen into the pack again: the run ends cleanly and reports
# the levels played with resident memory.
set -euo pipefail
# Run by hand as well as under ctest, the connectivity check stays on this machine.
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
game=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$game" --headless --data-dir "$dir/data" --soak 62 >"$dir/out" 2>"$dir/err" || {
    echo "soak run failed (exit $?)" >&2
    tail -5 "$dir/err" >&2
    exit 1
}
grep '^soak: ' "$dir/out"
grep -Eq '^soak: start rss_kb=[0-9]+$' "$dir/out"
grep -Eq '^soak: end levels=62 rss_kb=[0-9]+$' "$dir/out"
echo ok
