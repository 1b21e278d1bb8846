#!/usr/bin/env bash
# The browser build's budgets beside the desktop build's figures on this
# machine: start to the first drawn frame, what a player downloads, a
# level-60 frame, and memory after 60 levels. Builds what is missing
# (build/ for the desktop, build-web/ through scripts/web.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null TRACKDRAW_NET_CHECK_URL=http://127.0.0.1:9/
[ -x build/trackdraw ] || { cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null && cmake --build build -j"$(nproc)" --target trackdraw; }
bash scripts/web.sh >/dev/null
[ -f tests/web/node_modules/.package-lock.json ] || (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "== desktop (build/trackdraw, headless software drawing)"
t0=$(date +%s%N)
./build/trackdraw --headless --data-dir "$scratch/d1" --stage 1 --max-seconds 0.01 --screenshot "$scratch/first.png" >/dev/null
t1=$(date +%s%N)
echo "first_frame $(((t1 - t0) / 1000000)) ms (process start to the first frame drawn and saved)"
t0=$(date +%s%N)
./build/trackdraw --headless --data-dir "$scratch/d2" --stage 60 --draw-every-frame --max-seconds 10 >/dev/null
t1=$(date +%s%N)
# 10 s of game time at the virtual clock's 60 steps a second.
awk -v ns=$((t1 - t0)) 'BEGIN { printf "level60_frame_drawn %.2f ms (mean of 600 frames, each drawn)\n", ns / 600 / 1e6 }'
./build/trackdraw --headless --data-dir "$scratch/d3" --soak 60 | awk '/soak: end/ { sub("rss_kb=", "", $4); printf "rss_after_60_levels %.1f MB\n", $4 / 1024 }'
if ls build/package/*.deb >/dev/null 2>&1; then
  echo "package $(du -m build/package/*.deb | awk '{print $1}' | head -1) MB (the .deb, xz inside)"
fi

echo "== browser (build-web/, headless Chromium)"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web >"$scratch/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -rf "$scratch"' EXIT
sleep 0.5
NODE_PATH=$ROOT/tests/web/node_modules node bench/web/budget.js "http://127.0.0.1:$port/" build-web
