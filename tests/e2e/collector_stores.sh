#!/usr/bin/env bash
# The same report from every store: three players' logs (the hand-checked
# fixture) go through the collector into SQLite, and through two collectors
# into two ClickHouse servers that form one cluster of two shards, with
# batches resent to the other collector; each store holds every event once
# and trackdraw-stats reads the very figures it reads from the files.
set -euo pipefail
build=$2
src=${TD_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
source "$src/scripts/servers.sh"
dir=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do stop_pid "$p"; done
  rm -rf "$dir"
}
trap cleanup EXIT
fixture=("$src"/tests/fixtures/stats_small/p{1,2,3}.jsonl)
post="$src/tests/e2e/lib/post_events.py"
key=test-app-key-0123456789
sent=$(cat "${fixture[@]}" | grep -c .)

"$build/trackdraw-stats" "${fixture[@]}" >"$dir/files.txt"

# SQLite, through one collector.
port=$(free_port)
start_collector "$build" "$dir/c0" "$port" "sqlite:$dir/events.sqlite3"
pids+=("$COLLECTOR_PID")
for i in 1 2 3; do python3 "$post" "http://127.0.0.1:$port/v1/events" $key "player000$i" "${fixture[i-1]}"; done
python3 "$post" "http://127.0.0.1:$port/v1/events" $key player0001 "${fixture[0]}"  # a resend
stop_pid "$COLLECTOR_PID"
"$build/trackdraw-stats" --from "sqlite:$dir/events.sqlite3" >"$dir/sqlite.txt"
diff "$dir/files.txt" "$dir/sqlite.txt"
rows=$(python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("select count(*) from events").fetchone()[0])' "$dir/events.sqlite3")
[ "$rows" -eq "$sent" ]

# ClickHouse: two servers, one cluster of two shards, two collectors.
if ! command -v clickhouse-server >/dev/null; then
  [ -z "${CI:-}" ] || { echo "clickhouse-server is missing"; exit 1; }
  echo "clickhouse-server not installed: the sharded store was not tried"; echo ok; exit 0
fi
h1=$(free_port) t1=$(free_port) i1=$(free_port) h2=$(free_port) t2=$(free_port) i2=$(free_port)
cluster="<remote_servers><td_events>
  <shard><replica><host>127.0.0.1</host><port>$t1</port></replica></shard>
  <shard><replica><host>127.0.0.1</host><port>$t2</port></replica></shard>
</td_events></remote_servers>"
start_clickhouse "$dir/ch1" "$h1" "$t1" "$i1" "$cluster"
pids+=("$CLICKHOUSE_PID")
start_clickhouse "$dir/ch2" "$h2" "$t2" "$i2" "$cluster"
pids+=("$CLICKHOUSE_PID")
store="clickhouse://127.0.0.1:$h1/trackdraw?cluster=td_events&nodes=127.0.0.1:$h1,127.0.0.1:$h2"
pa=$(free_port) pb=$(free_port)
start_collector "$build" "$dir/ca" "$pa" "$store"
pids+=("$COLLECTOR_PID")
ca=$COLLECTOR_PID
start_collector "$build" "$dir/cb" "$pb" "$store"
pids+=("$COLLECTOR_PID")
cb=$COLLECTOR_PID
python3 "$post" "http://127.0.0.1:$pa/v1/events" $key player0001 "${fixture[0]}"
python3 "$post" "http://127.0.0.1:$pb/v1/events" $key player0002 "${fixture[1]}"
python3 "$post" "http://127.0.0.1:$pa/v1/events" $key player0003 "${fixture[2]}"
# The same batches again through the other collector, as after a lost answer.
python3 "$post" "http://127.0.0.1:$pb/v1/events" $key player0001 "${fixture[0]}"
python3 "$post" "http://127.0.0.1:$pb/v1/events" $key player0003 "${fixture[2]}"
stop_pid "$ca"
stop_pid "$cb"
grep -q '"spooled":0' "$dir/ca/collector.log"
grep -q '"spooled":0' "$dir/cb/collector.log"
q() { curl -sf --data-binary "$2" "http://127.0.0.1:$1/"; }
[ "$(q "$h1" 'SELECT count() FROM trackdraw.events FINAL')" -eq "$sent" ]
# Both shards hold some players, and the resends doubled nothing.
s1=$(q "$h1" 'SELECT count() FROM trackdraw.events_local FINAL')
s2=$(q "$h2" 'SELECT count() FROM trackdraw.events_local FINAL')
[ "$s1" -gt 0 ] && [ "$s2" -gt 0 ] && [ $((s1 + s2)) -eq "$sent" ]
"$build/trackdraw-stats" --from "$store" >"$dir/clickhouse.txt"
diff "$dir/files.txt" "$dir/clickhouse.txt"
echo "ok: $sent events once in sqlite and once across two shards ($s1 + $s2)"
