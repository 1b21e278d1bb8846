#!/usr/bin/env bash
# A headless run draws only the frames it captures, and its pictures are the
# same bytes as those of a run that draws every frame: level 15 played by its
# recorded solution, pictures mid-edit, while the trains run and at the end.
set -euo pipefail
# Run by hand as well as under ctest, the connectivity check stays on this machine.
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
game=$1
src=${TD_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for mode in every captured; do
    extra=()
    [ "$mode" = every ] && extra=(--draw-every-frame)
    mkdir -p "$dir/$mode"
    "$game" --headless --data-dir "$dir/data-$mode" --stage 15 --input "$src/solutions/level15.json" \
        --until finished --max-seconds 60 "${extra[@]}" \
        --screenshot-at "0:$dir/$mode/start.png" --screenshot-at "3.5:$dir/$mode/edit.png" \
        --screenshot-at "8:$dir/$mode/run.png" --screenshot "$dir/$mode/end.png" >/dev/null 2>"$dir/err-$mode" ||
        { echo "$mode run failed: $(cat "$dir/err-$mode")"; exit 1; }
done
for shot in start edit run end; do
    cmp -s "$dir/every/$shot.png" "$dir/captured/$shot.png" || { echo "$shot.png differs"; exit 1; }
done
echo "4 pictures identical"
