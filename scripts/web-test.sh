#!/usr/bin/env bash
# The browser build's whole-program test: builds it (scripts/web.sh), serves
# build-web/ on 127.0.0.1, and plays it in the system's Chromium through
# tests/web/play.js (puppeteer-core, installed from its lock file). The
# pictures it takes land in build-web-test/.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=$ROOT/build-web-test
mkdir -p "$OUT"
start=$(date +%s)
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
# A variant that sends its events to a stand-in collector (play.js runs it),
# then the default build (no collector), which build-web/ keeps.
collector_port=$(free_port)
TD_WEB_OUT=$ROOT/build-web-collect bash scripts/web.sh --collector "http://127.0.0.1:$collector_port/v1/events" \
  --collector-key web-test-app-key
bash scripts/web.sh
built=$(date +%s)

if ! command -v npm >/dev/null; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends npm
fi
# The lock file decides the versions; a copy already there is reused.
if [ ! -f tests/web/node_modules/.package-lock.json ] ||
  [ tests/web/package-lock.json -nt tests/web/node_modules/.package-lock.json ]; then
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
fi

# The same build under node, headless: every shipped level's recorded
# solution still wins it, and (when the desktop program is built) a recorded
# run's event stream is byte for byte the desktop's.
(cd build-web && node trackdraw.js --soak 60 >"$OUT/soak.log" 2>&1) || { tail -5 "$OUT/soak.log"; exit 1; }
grep -q '^soak: end levels=60' "$OUT/soak.log" || { echo "web: the soak did not reach 60 levels"; exit 1; }
echo "web: all 60 levels won from their recorded solutions (node)"
# The daily board of 14 dates (two whole weeks) under node: each solvable,
# distinct and in its weekday's range, and line for line (digests of board
# and answer per date) the desktop program's.
(cd build-web && node trackdraw.js --print-daily 2027-01-04 --days 14) 2>/dev/null | grep '^daily ' >"$OUT/web-daily.txt" || true
python3 tests/e2e/lib/daily_check.py "$OUT/web-daily.txt" 14 || { echo "web: the daily boards failed their checks"; exit 1; }
if [ -x build/trackdraw ]; then
  ./build/trackdraw --resources resources --print-daily 2027-01-04 --days 14 >"$OUT/desk-daily.txt"
  cmp "$OUT/desk-daily.txt" "$OUT/web-daily.txt" ||
    { echo "web: the daily boards differ from the desktop's"; diff "$OUT/desk-daily.txt" "$OUT/web-daily.txt"; exit 1; }
  echo "web: the daily boards of 14 dates are the desktop's, digest for digest"
fi
if [ -x build/trackdraw ]; then
  for n in 1 15 60; do
    (cd build-web && node trackdraw.js --headless --stage $n --input /solutions/level$n.json --until next \
      --max-seconds 60) 2>/dev/null | grep '^{' >"$OUT/web-level$n.events"
    ./build/trackdraw --headless --data-dir "$OUT/desk-data-$n" --stage $n --input solutions/level$n.json \
      --until next --max-seconds 60 --events - 2>/dev/null >"$OUT/desk-level$n.events"
    rm -rf "$OUT/desk-data-$n"
    cmp "$OUT/desk-level$n.events" "$OUT/web-level$n.events" ||
      { echo "web: level $n's events differ from the desktop's"; exit 1; }
  done
  echo "web: levels 1, 15 and 60 give the desktop's events byte for byte"
fi

port=$(free_port)
python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web >"$OUT/server.log" 2>&1 &
server=$!
port2=$(free_port)
python3 -m http.server "$port2" --bind 127.0.0.1 --directory build-web-collect >"$OUT/server2.log" 2>&1 &
server2=$!
trap 'kill "$server" "$server2" 2>/dev/null || true; wait "$server" "$server2" 2>/dev/null || true' EXIT
for p in "$port" "$port2"; do
  for _ in $(seq 50); do
    python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$p/index.html', timeout=1)" \
      2>/dev/null && break
    sleep 0.1
  done
done
NODE_PATH=$ROOT/tests/web/node_modules node tests/web/play.js "http://127.0.0.1:$port/" "$OUT" \
  "http://127.0.0.1:$port2/" "$collector_port"
end=$(date +%s)
echo "== browser build passed (build $((built - start))s, play $((end - built))s; pictures in build-web-test/)"
