#!/usr/bin/env bash
# Bad input to the collector, more than forty kinds: each gets its status
# and a one-line reason, nothing of it is stored, the service stays up.
set -euo pipefail
build=$2
src=${TD_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
source "$src/scripts/servers.sh"
dir=$(mktemp -d)
cpid=""
trap 'stop_pid "$cpid"; rm -rf "$dir"' EXIT
port=$(free_port)
start_collector "$build" "$dir/c" "$port" "sqlite:$dir/events.sqlite3" --rate 5
cpid=$COLLECTOR_PID
python3 "$src/tests/e2e/lib/bad_input.py" 127.0.0.1 "$port" test-app-key-0123456789 "$dir/events.sqlite3" \
  | tee "${TD_BAD_INPUT_TABLE:-/dev/null}" | tail -3
# Every refusal was logged as one structured line.
[ "$(grep -c '"msg":"refused"' "$dir/c/collector.log")" -ge 40 ]
echo ok
