#!/usr/bin/env bash
# The slower quality gates by hand: the threaded tests under
# ThreadSanitizer, then a bounded run of every fuzz target (test.sh runs
# them as stages beside the builds).
set -euo pipefail
cd "$(dirname "$0")/.."
TD_STAGES="tsan fuzz" exec ./test.sh
