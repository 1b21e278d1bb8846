#!/usr/bin/env bash
# Plants one fault, rebuilds, runs the tests and puts the file back.
#   scripts/try_fault.sh FILE 'text as written' 'text with the fault' [TESTS]
# TESTS is a td_tests --gtest_filter pattern, or "ctest" (the default) for
# the whole suite. "caught" means a test failed on the fault; "SURVIVED"
# means none did: a test is missing.
set -euo pipefail
file=$1 from=$2 to=$3 tests=${4:-ctest}
build=${BUILD_DIR:-build}
[ -f "$file" ] || { echo "no such file: $file" >&2; exit 2; }
backup=$(mktemp)
cp "$file" "$backup"
# Copied back with a new time, so the next build compiles it again.
restore() { cp "$backup" "$file" && rm -f "$backup"; }
trap restore EXIT
python3 - "$file" "$from" "$to" <<'PY'
import sys
path, old, new = sys.argv[1:]
text = open(path).read()
n = text.count(old)
if n != 1:
    sys.exit(f"{path}: the text to change is found {n} times, not once")
open(path, "w").write(text.replace(old, new))
PY
cmake --build "$build" -j"${JOBS:-8}" >/dev/null
status=0
if [ "$tests" = ctest ]; then
    (cd "$build" && ctest --output-on-failure >/dev/null 2>&1) || status=$?
else
    "$build/td_tests" --gtest_filter="$tests" >/dev/null 2>&1 || status=$?
fi
if [ "$status" -ne 0 ]; then echo "caught: $file"; else echo "SURVIVED: $file"; fi
