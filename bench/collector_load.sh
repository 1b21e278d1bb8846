#!/usr/bin/env bash
# A bench, not a test: N installations x M events through one collector into
# one ClickHouse server on 127.0.0.1; then the same with faults: the
# collector killed (-9) and restarted mid-run, ClickHouse stopped for 10 s
# and restarted, and the game killed while its outbox sends. After each run
# the store must hold every event exactly once.
# usage: bench/collector_load.sh BUILD_DIR [N] [M]
set -euo pipefail
build=$(cd "$1" && pwd) n=${2:-200} m=${3:-500}
src=$(cd "$(dirname "$0")/.." && pwd)
source "$src/scripts/servers.sh"
dir=$(mktemp -d)
cpid="" hpid=""
trap 'stop_pid "$cpid"; stop_pid "$hpid"; rm -rf "$dir"' EXIT
http=$(free_port) tcp=$(free_port) inter=$(free_port) port=$(free_port)
key=test-app-key-0123456789
q() { curl -sf --data-binary "$1" "http://127.0.0.1:$http/"; }
start_clickhouse "$dir/ch" "$http" "$tcp" "$inter"
hpid=$CLICKHOUSE_PID

run() {  # DB
  local store="clickhouse://127.0.0.1:$http/$1"
  start_collector "$build" "$dir/$1" "$port" "$store" --rate 100000 --threads 64
  cpid=$COLLECTOR_PID
}
drain() {  # wait until the collector's spool is empty, then stop it
  for _ in $(seq 1 300); do
    curl -sf "http://127.0.0.1:$port/healthz" | grep -q '"spooled":0' && break
    sleep 0.2
  done
  stop_pid "$cpid"
  cpid=""
}

echo "== clean run: $n installations x $m events"
run clean
python3 "$src/bench/collector_load.py" "http://127.0.0.1:$port/v1/events" $key "$n" "$m" | tee "$dir/clean.json"
drain
echo "stored (FINAL): $(q 'SELECT count() FROM clean.events FINAL'), rows before merging: $(q 'SELECT count() FROM clean.events')"

echo "== with faults"
run faults
python3 "$src/bench/collector_load.py" "http://127.0.0.1:$port/v1/events" $key "$n" "$m" >"$dir/faults.json" &
load=$!
# The game, with its outbox pointed at the same collector.
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null TRACKDRAW_NET_CHECK_URL=http://127.0.0.1:9/
export TRACKDRAW_COLLECTOR_URL=http://127.0.0.1:$port/v1/events TRACKDRAW_COLLECTOR_KEY=$key TRACKDRAW_OUTBOX_BATCH_SECONDS=0.2
"$build/trackdraw" --headless --data-dir "$dir/game" --soak 400 >/dev/null 2>>"$dir/game.log" &
game=$!
sleep 2
echo "kill -9 the collector"
kill -KILL "$cpid"; wait "$cpid" 2>/dev/null || true
echo "kill -9 the game while it sends"
kill -KILL "$game" 2>/dev/null || true; wait "$game" 2>/dev/null || true
sleep 1
start_collector "$build" "$dir/faults" "$port" "clickhouse://127.0.0.1:$http/faults" --rate 100000 --threads 64
cpid=$COLLECTOR_PID
sleep 2
echo "stop ClickHouse for 10 s"
stop_pid "$hpid"
sleep 10
start_clickhouse "$dir/ch" "$http" "$tcp" "$inter"
hpid=$CLICKHOUSE_PID
wait "$load"
cat "$dir/faults.json"
# The game's later runs send what its outbox kept.
for _ in 1 2 3 4 5 6; do
  "$build/trackdraw" --headless --data-dir "$dir/game" --soak 1 >/dev/null 2>>"$dir/game.log"
  sleep 0.5
  ls "$dir/game/analytics/outbox"/batch-*.jsonl >/dev/null 2>&1 || [ -s "$dir/game/analytics/outbox/queue.jsonl" ] || break
done
drain
inst=$(cat "$dir/game/analytics/installation_id")
logged=$(grep -c . "$dir/game/analytics/events.jsonl")
left=$(cat "$dir/game/analytics/outbox"/batch-*.jsonl "$dir/game/analytics/outbox/queue.jsonl" 2>/dev/null | grep -c . || true)
total=$(q 'SELECT count() FROM faults.events FINAL')
game_rows=$(q "SELECT count() FROM faults.events FINAL WHERE installation = '$inst'")
load_rows=$(q "SELECT count() FROM faults.events FINAL WHERE installation LIKE 'load%'")
dups=$(q "SELECT count() FROM (SELECT installation, ts, name, count() AS c FROM faults.events FINAL GROUP BY installation, ts, name HAVING c > 1)")
echo "load: sent $((n * m)), stored $load_rows; game: logged $logged, stored $game_rows, still queued $left; rows stored twice: $dups; total $total"
[ "$load_rows" -eq $((n * m)) ] && [ $((game_rows + left)) -eq "$logged" ] && [ "$dups" -eq 0 ] && echo "exactly once: yes"
