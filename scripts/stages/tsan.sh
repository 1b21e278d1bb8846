#!/usr/bin/env bash
# The threaded suites under ThreadSanitizer.
set -euo pipefail
exec bash "$(dirname "$0")/../tsan.sh"
