#!/usr/bin/env bash
# The slower quality gates after the two main builds: the threaded tests
# under ThreadSanitizer, then a bounded run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
bash scripts/tsan.sh
mid=$(date +%s)
bash scripts/fuzz.sh
end=$(date +%s)
echo "== extra tests passed (ThreadSanitizer $((mid - start))s, fuzzing $((end - mid))s)"
