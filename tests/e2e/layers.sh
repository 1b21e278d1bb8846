#!/usr/bin/env bash
# The include layering holds. The compiler refuses an upward include: a
# scratch file compiled with each library's own flags (from the build's
# compile_commands.json) cannot reach a higher layer's headers, nor SDL's
# above the platform folder. The check script catches what the compiler
# cannot see: a cycle among the game folders and ".." includes (tried on a
# scratch tree).
set -euo pipefail
src=${TD_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
build=${2:-$src/build}

dir=$(mktemp -d)
trap 'rm -rf "$dir" "$dir".*' EXIT

# compile LIB_FILE 'include line' ok|fail [wanted message]: LIB_FILE is a
# source of the library whose flags are used.
compile() {
  printf '%s\nint td_scratch_probe;\n' "$2" >"$dir/probe.cpp"
  local rc=0
  python3 - "$build/compile_commands.json" "$1" "$dir/probe.cpp" >"$dir/cc.out" 2>&1 <<'PY' || rc=$?
import json, shlex, subprocess, sys
db, want, probe = sys.argv[1:]
entry = next(e for e in json.load(open(db)) if e["file"].endswith("/" + want))
args = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
out, skip = [], False
for a in args:
    if skip:
        skip = False
        continue
    if a in ("-o", "-c"):
        skip = True
        continue
    out.append(a)
sys.exit(subprocess.run(out + ["-fsyntax-only", probe], cwd=entry["directory"]).returncode)
PY
  if [ "$3" = ok ]; then
    [ "$rc" -eq 0 ] || { echo "layers: '$2' should compile in $1:"; cat "$dir/cc.out"; exit 1; }
  else
    [ "$rc" -ne 0 ] || { echo "layers: '$2' compiled in $1 (it must not)"; exit 1; }
    grep -q "$4" "$dir/cc.out" || { echo "layers: unexpected compiler output for '$2':"; cat "$dir/cc.out"; exit 1; }
    echo "refused in $1: $(grep -m1 'error' "$dir/cc.out")"
  fi
}
if [ -f "$build/compile_commands.json" ]; then
  # Each layer sees its own root and the roots below it...
  compile engine/scene/time.cpp '#include "draw/canvas.h"' ok
  compile services/sdk/network.cpp '#include "scene/scene.h"' ok
  compile game/play/level_entity.cpp '#include <sdk/network.h>
#include "platform/gfx.h"' ok
  compile engine/platform/gfx.cpp '#include <SDL.h>' ok
  # ...and nothing above it, with either include form.
  compile engine/scene/time.cpp '#include "play/level_entity.h"' fail 'play/level_entity.h: No such file'
  compile engine/scene/time.cpp '#include <sdk/network.h>' fail 'sdk/network.h: No such file'
  compile services/sdk/network.cpp '#include "level/level.h"' fail 'level/level.h: No such file'
  # SDL is the platform folder's alone.
  compile game/ui/menus.cpp '#include <SDL.h>' fail 'SDL.h: No such file'
  compile services/sdk/network.cpp '#include <SDL.h>' fail 'SDL.h: No such file'
else
  echo "layers: no $build/compile_commands.json, compiler half skipped"
fi

check="$src/scripts/check_layers.py"
python3 "$check" "$src"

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
expect_fault game/level/l.h '#include <SDL2/SDL.h>' 'SDL belongs to engine/platform only'
expect_fault engine/scene/a.h '#include "SDL_events.h"' 'SDL belongs to engine/platform only'
mk engine/platform/w.cpp '#include <SDL.h>'
python3 "$check" "$dir"  # the platform folder may
echo ok
