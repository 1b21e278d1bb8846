#!/usr/bin/env bash
# Installs what is missing, builds and starts the game. Without a display it
# runs a headless demo and says so.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target trackdraw
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display found: running a headless demo (screenshot in build/demo.png)"
  exec ./build/trackdraw --headless --max-seconds 5 --until idle --screenshot build/demo.png "$@"
fi
exec ./build/trackdraw "$@"
