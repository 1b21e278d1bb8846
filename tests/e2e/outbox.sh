#!/usr/bin/env bash
# The game's outbox against a real collector: events made while the
# collector is down wait in the data folder; a game killed (-9) while it
# sends, and a collector killed (-9) and restarted under it, lose nothing
# and store nothing twice: in the end the store holds exactly the events of
# the player's local log.
set -euo pipefail
game=$1 build=$2
src=${TD_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
source "$src/scripts/servers.sh"
dir=$(mktemp -d)
cpid=""
cleanup() { stop_pid "$cpid"; [ -z "${TD_KEEP:-}" ] || cp -r "$dir" "$TD_KEEP"; rm -rf "$dir"; }
trap cleanup EXIT
port=$(free_port)
export TRACKDRAW_COLLECTOR_URL=http://127.0.0.1:$port/v1/events TRACKDRAW_COLLECTOR_KEY=test-app-key-0123456789
export TRACKDRAW_OUTBOX_BATCH_SECONDS=0.2
data=$dir/data outbox=$dir/data/analytics/outbox db=$dir/events.sqlite3
count() { python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("select count(*) from events").fetchone()[0])' "$db"; }
play() { "$game" --headless --data-dir "$data" "$@" >/dev/null 2>>"$dir/game.log"; }

# No collector: the events wait.
play --soak 10
[ -s "$outbox/queue.jsonl" ] || ls "$outbox"/batch-*.jsonl >/dev/null

start_collector "$build" "$dir/c" "$port" "sqlite:$db"
cpid=$COLLECTOR_PID
# The game killed while its outbox sends.
"$game" --headless --data-dir "$data" --soak 400 >/dev/null 2>>"$dir/game.log" &
gpid=$!
sleep 1.5
kill -KILL "$gpid" 2>/dev/null || true
wait "$gpid" 2>/dev/null || true
# The collector killed under a sending game and back after a while; the
# game killed again while it sends (a whole soak takes minutes under ASan).
"$game" --headless --data-dir "$data" --soak 400 >/dev/null 2>>"$dir/game.log" &
gpid=$!
sleep 1
kill -KILL "$cpid"
wait "$cpid" 2>/dev/null || true
sleep 1
start_collector "$build" "$dir/c" "$port" "sqlite:$db"
cpid=$COLLECTOR_PID
sleep 1.5
kill -KILL "$gpid" 2>/dev/null || true
wait "$gpid" 2>/dev/null || true
# Later runs send what is left.
for _ in 1 2 3 4 5 6 7 8 9 10; do
  play --soak 1
  sleep 0.5
  ls "$outbox"/batch-*.jsonl >/dev/null 2>&1 || [ -s "$outbox/queue.jsonl" ] || break
done
sleep 1
stop_pid "$cpid"
cpid=""
logged=$(grep -c . "$data/analytics/events.jsonl")
stored=$(count)
left=$(cat "$outbox"/batch-*.jsonl "$outbox/queue.jsonl" 2>/dev/null | grep -c . || true)
echo "logged $logged, stored $stored, still queued $left"
[ "$((stored + left))" -eq "$logged" ]
[ "$stored" -gt 20 ]
# Every stored event is one of the log's, once: (time, name) pairs match.
python3 - "$db" "$data/analytics/events.jsonl" "$outbox" <<'PY'
import collections, glob, json, sqlite3, sys
db, log, outbox = sys.argv[1:]
stored = collections.Counter(
    (round(ts, 6), name or prop) for ts, name, prop in
    sqlite3.connect(db).execute("select ts, name, property from events"))
logged = collections.Counter()
for l in open(log):
    j = json.loads(l)
    logged[(round(j["ts"], 6), j.get("name") or j.get("user_property"))] += 1
for f in glob.glob(outbox + "/batch-*.jsonl") + glob.glob(outbox + "/queue.jsonl"):
    for l in open(f):
        if l.strip():
            j = json.loads(l)
            logged[(round(j["ts"], 6), j.get("name") or j.get("user_property"))] -= 1
logged = +logged
assert stored == logged, (sum(stored.values()), sum(logged.values()), list((stored - logged).items())[:3], list((logged - stored).items())[:3])
PY
ls "$outbox"/rejected-* 2>/dev/null && { echo "a batch was refused"; exit 1; }
echo ok
