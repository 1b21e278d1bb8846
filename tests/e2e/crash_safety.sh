#!/usr/bin/env bash
# Progress survives being killed at any moment: the game is SIGKILLed over
# and over while it completes levels and saves; after every kill the stored
# settings must still parse, and "stage_key" must never have gone back.
#   bash crash_safety.sh <trackdraw> <build-dir>      (CRASH_ROUNDS, default 200)
set -u
# Run by hand as well as under ctest, the connectivity check stays on this machine.
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
game="${1:?usage: crash_safety.sh <trackdraw> <build-dir>}"
build="${2:-}"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null

# Sanitizer builds run several times slower: fewer rounds keep CI in time.
default_rounds=200
if [ -n "$build" ] && grep -Eqs '^TD_(SANITIZE|TSAN):BOOL=ON' "$build/CMakeCache.txt"; then
    default_rounds=50
fi
rounds="${CRASH_ROUNDS:-$default_rounds}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The kill window must reach past start-up into the levels on a slow build:
# at least 0.3 s, else one and a half times what two levels take.
t0=$(date +%s%N)
"$game" --headless --data-dir "$work/calibrate" --soak 2 >/dev/null 2>&1 ||
    { echo "crash_safety: trackdraw --soak 2 failed" >&2; exit 1; }
t1=$(date +%s%N)
window="$(awk -v ns="$((t1 - t0))" 'BEGIN { w = 1.5 * ns / 1e9; printf "%.3f", (w > 0.3 ? w : 0.3) }')"
data="$work/data"
mkdir -p "$data"
file="$data/settings.json"

fail() {
    echo "crash_safety: round $round: $*" >&2
    [ -f "$file" ] && { echo "--- settings.json:" >&2; head -c 2000 "$file" >&2; echo >&2; }
    tail -5 "$work/game.err" >&2 2>/dev/null
    exit 1
}

# Prints the stored stage, or why the file is not a sound settings file.
read_stage() {
    python3 - "$file" <<'EOF'
import json, sys
try:
    with open(sys.argv[1], encoding="utf-8") as f:
        doc = json.load(f)
except Exception as e:  # noqa: BLE001 - any failure to parse is the fault under test
    print(f"BAD does not parse: {e}")
    sys.exit(0)
if not isinstance(doc, dict):
    print("BAD top level is not an object")
elif not isinstance(doc.get("stage_key", 0), int):
    print("BAD stage_key is not an integer")
else:
    print(doc.get("stage_key", 0))
EOF
}

last=0          # highest stage seen on disk so far
saved=0         # the file has existed at least once
mid_save=0      # kills that left a half-finished temp file behind
tmp_sig=""
start=$(date +%s)
for ((round = 1; round <= rounds; round++)); do
    "$game" --headless --data-dir "$data" --soak 1000 >/dev/null 2>"$work/game.err" &
    pid=$!
    # From before the first frame to a few levels in.
    sleep "$(awk -v r="$RANDOM" -v w="$window" 'BEGIN { printf "%.3f", 0.02 + (w - 0.02) * r / 32767 }')"
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        fail "trackdraw exited on its own (rc=$?) before the kill"
    fi
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null

    [ -e "$data/settings.json.bad" ] && fail "the game found a corrupt settings file and set it aside"
    if [ ! -e "$file" ]; then
        [ "$saved" = 1 ] && fail "settings.json vanished"
        continue
    fi
    saved=1
    stage="$(read_stage)"
    case "$stage" in
        BAD*) fail "settings.json: ${stage#BAD }" ;;
    esac
    [ "$stage" -lt "$last" ] && fail "stage_key went back from $last to $stage"
    last="$stage"

    # A temporary not seen last round was being written when the kill
    # landed (a finished save renames it away; each save has its own name,
    # and the next start removes what a kill left).
    sig="$(cd "$data" && ls -1 settings.json.tmp.* 2>/dev/null | sort | tr '\n' ' ')"
    if [ -n "$sig" ] && [ "$sig" != "$tmp_sig" ]; then
        mid_save=$((mid_save + 1))
    fi
    tmp_sig="$sig"
    [ "$(echo "$sig" | wc -w)" -le 1 ] || fail "more than one temporary left behind: $sig"
done
elapsed=$(( $(date +%s) - start ))

# Beyond never going back, the kills must not have stopped progress.
[ "$last" -gt 0 ] || { echo "crash_safety: no level was ever saved in $rounds rounds" >&2; exit 1; }
echo "crash_safety: $rounds kills (window 0.02-${window}s) in ${elapsed}s, stage_key reached $last," \
     "$mid_save kills landed mid-save; settings.json parsed every time"
