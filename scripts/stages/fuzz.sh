#!/usr/bin/env bash
# Every fuzz target for FUZZ_SECONDS, side by side on the stage's cores.
set -euo pipefail
exec bash "$(dirname "$0")/../fuzz.sh"
