#!/usr/bin/env bash
# The include layering holds, and the check catches what it is for: an
# upward include from the engine or services, and a cycle among the game
# folders (each tried on a scratch tree).
set -euo pipefail
src=${TD_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
check="$src/scripts/check_layers.py"
python3 "$check" "$src"

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mk() { mkdir -p "$(dirname "$dir/$1")"; printf '%s\n' "$2" >>"$dir/$1"; }
mk engine/scene/a.h '#include "scene/b.h"'
mk services/sdk/s.h '#include "scene/a.h"'
mk game/level/l.h '#include "sdk/s.h"'
mk game/paths/p.h '#include <level/l.h>'
python3 "$check" "$dir"  # a clean tree passes

expect_fault() {  # file, include line, wanted message
  cp -r "$dir" "$dir.try"
  printf '%s\n' "$2" >>"$dir.try/$1"
  set +e
  python3 "$check" "$dir.try" >"$dir.out"; rc=$?
  set -e
  rm -rf "$dir.try"
  [ "$rc" -eq 1 ] || { echo "layers: no fault for $2 in $1"; exit 1; }
  grep -q "$3" "$dir.out" || { echo "layers: unexpected report for $2 in $1:"; cat "$dir.out"; exit 1; }
}
expect_fault engine/scene/a.h '#include "paths/p.h"' 'engine may not include game/paths/'
expect_fault engine/scene/a.h '#include <sdk/s.h>' 'engine may not include services/sdk/'
expect_fault services/sdk/s.h '#include "level/l.h"' 'services may not include game/level/'
expect_fault game/level/l.h '#include <paths/p.h>' 'cycle: level -> paths'
expect_fault game/level/l.h '#include "../paths/p.h"' "climbs out"
echo ok
