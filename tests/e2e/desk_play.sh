#!/usr/bin/env bash
# Desktop play. Level 1 played from the keyboard alone: Tab to the road, Enter adds a
# corner at its middle, Shift+Left moves it onto the stop, Ctrl+Z and
# Ctrl+Shift+Z take the move back and bring it again, Space starts the train
# and, on the finish panel, goes on to level 2. A key step with a modifier
# that does not exist is refused with one line. With {"device": "mouse"} a
# road pressed and released over the stop's centre puts the corner there;
# as a finger the same gesture holds it 1.1 above and misses the stop.
set -euo pipefail
# Run by hand as well as under ctest, the connectivity check stays on this machine.
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
game=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 - "$dir/keys.json" <<'PY'
import json, sys
steps = [{"wait": 0.3}, {"key": "Tab"}, {"key": "Tab", "mods": ["shift"]}, {"key": "Tab"}, {"key": "Return"}]
steps += [{"key": "Left", "mods": ["shift"]}] * 5
steps += [{"wait": 0.6}, {"key": "Z", "mods": ["ctrl"]}, {"wait": 0.3}, {"key": "Z", "mods": ["ctrl", "shift"]},
          {"wait": 0.3}, {"key": "Space"}, {"wait": 7.0}, {"key": "Space"}, {"wait": 1.0}]
json.dump(steps, open(sys.argv[1], "w"))
PY
"$game" --headless --data-dir "$dir/data" --stage 1 --input "$dir/keys.json" --events - --until next \
    --max-seconds 20 >"$dir/out" 2>"$dir/err" || { cat "$dir/err" >&2; exit 1; }
python3 - "$dir/out" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1]) if l.startswith("{")]
names = [(e["event"], e.get("value", e.get("action"))) for e in events]
# Ctrl+Z comes while the keys still hold the corner: it is dropped and undone
# in that one frame, so the board is judged only as the undo left it.
want = [("edit", "undo"), ("ready", False), ("edit", "redo"), ("ready", True),
        ("train_run", None), ("level_finished", None), ("next_level", None)]
at = 0
for n in names:
    if at < len(want) and n[0] == want[at][0] and (want[at][1] is None or n[1] == want[at][1]):
        at += 1
if at < len(want):
    sys.exit(f"keyboard play stopped before {want[at]}: {names}")
PY
echo '[{"key": "Tab", "mods": ["alt"]}]' >"$dir/bad.json"
set +e
"$game" --headless --data-dir "$dir/data2" --input "$dir/bad.json" --max-seconds 1 >"$dir/out2" 2>"$dir/err2"
rc=$?
set -e
[ "$rc" -eq 2 ] || { echo "bad key step: exit $rc" >&2; exit 1; }
grep -q 'step 0: "mods"' "$dir/err2" || { cat "$dir/err2" >&2; exit 1; }
for device in mouse touch; do
  echo "[{\"device\": \"$device\"}, {\"wait\": 0.3}, {\"press\": [0, 0]}, {\"move\": [-2.5, 0], \"steps\": 20},
        {\"release\": true}, {\"wait\": 0.5}]" >"$dir/$device.json"
  "$game" --headless --data-dir "$dir/$device" --stage 1 --input "$dir/$device.json" --events - --until idle \
      --max-seconds 5 >"$dir/$device.out" 2>"$dir/$device.err" || { cat "$dir/$device.err" >&2; exit 1; }
done
grep -q '"event":"ready".*"value":true' "$dir/mouse.out" || { echo "mouse: the corner missed the stop" >&2; exit 1; }
if grep -q '"event":"ready".*"value":true' "$dir/touch.out"; then echo "touch: no offset" >&2; exit 1; fi
echo ok
