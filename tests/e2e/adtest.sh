#!/usr/bin/env bash
# The ad test screen end to end: load a rewarded ad, show it, skip it; the
# analytics file holds the readiness query and the show for "AdSample".
set -euo pipefail
# Run by hand as well as under ctest, the connectivity check stays on this machine.
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
src=${TD_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
mkdir -p "$dir/data"
# The connectivity check goes to a closed local port: quick, and no network needed.
printf '{"net_check_url": "http://127.0.0.1:9/", "ad_debug_log": 1}\n' >"$dir/data/settings.json"
"$bin" --headless --scene AdTest --data-dir "$dir/data" --input "$src/tests/fixtures/adtest_reward_skip.json" \
  --until idle --max-seconds 30 --events "$dir/events.jsonl" 2>"$dir/err"
ev="$dir/data/analytics/events.jsonl"
grep '"name":"ruxo_ad_event"' "$ev" >"$dir/ad.jsonl"
grep -q '"position":"AdSample".*"event_type":"is_ready".*"ad_type":"reward"' "$dir/ad.jsonl"
grep -q '"position":"AdSample".*"event_type":"show".*"ad_type":"reward".*"ready":"True"' "$dir/ad.jsonl"
# the query comes before the show
q=$(grep -n -m1 '"event_type":"is_ready"' "$dir/ad.jsonl" | cut -d: -f1)
s=$(grep -n -m1 '"event_type":"show"' "$dir/ad.jsonl" | cut -d: -f1)
[ "$q" -lt "$s" ]
# the skip reached the screen's handlers: skipped, then closed, never rewarded
grep -q 'AdSample-HandleRewardSkip' "$dir/err"
grep -q 'AdSample-HandleRewardClose' "$dir/err"
! grep -q 'AdSample-HandleAdRewarded' "$dir/err"
# the event stream saw the ad: shown, then closed without a reward
grep '"event":"ad"' "$dir/events.jsonl" | sed -E 's/.*"kind":"([a-z]+)".*"position":"([a-z_]+)".*/\1 \2/' >"$dir/ads.txt"
grep -qx 'shown main_reward' "$dir/ads.txt"
grep -qx 'closed main_reward' "$dir/ads.txt"
! grep -q '^rewarded' "$dir/ads.txt"
[ "$(grep -n 'shown main_reward' "$dir/ads.txt" | cut -d: -f1)" -lt "$(grep -n 'closed main_reward' "$dir/ads.txt" | cut -d: -f1)" ]
# the start-up network report ran in this run too
grep -q '"name":"ad_netstate"' "$ev"
echo ok
