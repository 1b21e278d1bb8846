#!/usr/bin/env bash
# Installs what is missing, builds and starts the game. Without a display it
# runs a headless demo and says so.
set -euo pipefail
cd "$(dirname "$0")"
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
