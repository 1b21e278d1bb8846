#!/usr/bin/env bash
# Installs what is missing, builds and starts the game. Without a display it
# runs a headless demo and says so. ./run.sh --web builds and serves the
# browser version.
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = "--web" ]; then
  # The browser version: build it, then serve it on this machine only.
  bash scripts/web.sh
  port=${TD_WEB_PORT:-8080}
  echo "Trackdraw for the browser: open http://127.0.0.1:$port/ (Ctrl+C stops the server)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web
fi
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target trackdraw
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display found: running a headless demo that plays level 1 from its recorded solution"
  echo "(events below; pictures in build/demo-*.png; progress kept in build/demo-data)"
  exec ./build/trackdraw --headless --data-dir build/demo-data --stage 1 --input solutions/level1.json \
    --events - --until next --max-seconds 60 --screenshot-at 1.5:build/demo-ready.png \
    --screenshot-at 4:build/demo-running.png --screenshot-at 8.2:build/demo-finished.png \
    --screenshot build/demo-next.png "$@"
fi
exec ./build/trackdraw "$@"
