#!/usr/bin/env bash
# A headless run leaves its analytics events in the data dir, the app link
# attributes the install once, and trackdraw-stats reads the result.
set -euo pipefail
bin=$1
build=$2
stats="$build/trackdraw-stats"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
data="$dir/data"
events="$data/analytics/events.jsonl"

"$bin" --headless --data-dir "$data" --max-seconds 2 \
  --open-url 'https://app.example/open?utm_campaign=spring&source=web' 2>"$dir/err1"
grep -q '"name":"game_start","params":{"stage":1}' "$events"
grep -q '"user_property":"utm_source","value":"fb"' "$events"
[ "$(grep -c '"name":"custom_attribution_confirm"' "$events")" -eq 1 ]
grep -q '"campaign":"spring","source":"fb","medium":"cpc","delay":' "$events"
grep -q '"campaign": "spring"' "$data/settings.json"
grep -q '"name":"start"' "$data/social/events.jsonl"
# The installation's A/B variant: drawn once, stored, reported as a user property.
variant=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["variant_name"])' "$data/settings.json")
grep -q "\"user_property\":\"variant_name\",\"value\":\"$([ "$variant" = 1 ] && echo B || echo A)\"" "$events"

# A later run with another link changes nothing; a hostile one fails with one line.
"$bin" --headless --data-dir "$data" --max-seconds 1 --open-url 'https://app.example/?utm_campaign=autumn' 2>/dev/null
"$bin" --headless --data-dir "$data" --max-seconds 1 --deferred-url $'/rel?utm_campaign=x\x01' 2>"$dir/err3"
grep -q '"campaign": "spring"' "$data/settings.json"
[ "$(grep -c '"name":"custom_attribution_confirm"' "$events")" -eq 1 ]
[ "$(grep -c 'deferred app link ignored' "$dir/err3")" -eq 1 ]
[ "$(grep -c '"name":"game_start"' "$events")" -eq 3 ]
[ "$(grep '"user_property":"variant_name"' "$events" | sort -u | sed 's/"ts":[0-9.]*,//' | sort -u | wc -l)" -eq 1 ]

# Quitting while the connectivity check is still out: the exit waits for
# it, so the network-state event is written with the check's real seconds
# (a headless run's game clock would say at most 0.1). The check starts at
# launch, before the ad manager asks, so the wait it sees is the request's
# time less the scene's loading.
port_file="$dir/port"
python3 - "$port_file" <<'PY' &
import http.server, socketserver, sys, time
class Slow(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        time.sleep(1.2)
        self.send_response(200); self.send_header("Content-Length", "2"); self.end_headers(); self.wfile.write(b"ok")
    def log_message(self, *a): pass
with socketserver.TCPServer(("127.0.0.1", 0), Slow) as srv:
    open(sys.argv[1], "w").write(str(srv.server_address[1]))
    srv.handle_request()
PY
server=$!
for _ in $(seq 100); do [ -s "$port_file" ] && break; sleep 0.05; done
slow="$dir/slow"
TRACKDRAW_NET_CHECK_URL="http://127.0.0.1:$(cat "$port_file")/" \
  "$bin" --headless --data-dir "$slow" --max-seconds 0.1 2>/dev/null
wait "$server" || true
python3 - "$slow/analytics/events.jsonl" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
net = [e for e in events if e.get("name") == "ad_netstate"]
assert len(net) == 1, net
value = net[0]["params"]["value"]
assert 0.6 <= value < 5, value  # real seconds of the request, never negative
assert net[0]["params"]["ad_state"] != "neterror", net
assert any(e.get("name") == "game_start" for e in events), "held events were written"
PY

"$stats" "$data" >"$dir/report"
# One player who started level 1 three times: one player in the funnel, three starts.
grep -Eq '^1 +1 +0 +0\.0% +3 +0 +- +- +- *$' "$dir/report"

# Finishes with times, a foreign line and a partial last line (a crash mid-write).
{
  echo '{"ts":1,"name":"game_finish","params":{"stage":1,"time":10.0}}'
  echo '{"ts":2,"name":"game_finish","params":{"stage":1,"time":20.5}}'
  echo '{"ts":3,"name":"game_start","params":{"stage":2}}'
  echo 'not json at all'
  printf '{"ts":4,"name":"game_finish","params":{"sta'
} >>"$events"
"$stats" "$events" >"$dir/report" 2>"$dir/err"
grep -Eq '^1 +1 +1 +100\.0% +3 +2 +15\.25 s +12\.62 s +17\.88 s *$' "$dir/report"
grep -Eq '^2 +1 +0 +0\.0% +1 +0 +- +- +- *$' "$dir/report"
grep -q 'skipped 2' "$dir/err"

set +e
"$stats" "$dir/nowhere" 2>"$dir/err"; rc=$?
set -e
[ "$rc" -eq 2 ] && [ "$(wc -l <"$dir/err")" -eq 1 ]
echo ok
