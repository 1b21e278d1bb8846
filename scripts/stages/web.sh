#!/usr/bin/env bash
# The browser build, served on 127.0.0.1 and played in Chromium.
set -euo pipefail
exec bash "$(dirname "$0")/../web-test.sh"
