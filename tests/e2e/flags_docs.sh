#!/usr/bin/env bash
# Every program's --help, its manual page and the README name the same
# flags (-h/--help aside), so none of them can drift from the others.
set -euo pipefail
# Run by hand as well as under ctest, the connectivity check stays on this machine.
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
build=$2
src=${TD_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

flags() { grep -oP '(?<![\w-])--?[a-z][a-z0-9-]*' | grep -vxE -- '-h|--help' | sort -u; }
# The README's part about a program: the "Command line" section for the
# game, the program's bullet under "Tools" for the others.
readme_part() {
  if [ "$1" = trackdraw ]; then
    awk '/^## Command line/{on=1; next} /^## /{on=0} on' "$src/README.md"
  else
    awk -v p="- \`$1" 'index($0, p)==1{on=1; print; next} /^- |^## /{on=0} on' "$src/README.md"
  fi
}
failed=0
for prog in trackdraw:6 trackdraw-levels:1 trackdraw-stats:1; do
  name=${prog%:*} section=${prog#*:}
  "$build/$name" --help | flags >"$dir/help"
  LC_ALL=C.UTF-8 MANWIDTH=2000 man -l "$src/man/$name.$section" 2>/dev/null | flags >"$dir/man"
  readme_part "$name" | flags >"$dir/readme"
  [ -s "$dir/help" ] || { echo "$name --help names no flag"; failed=1; }
  "$build/$name" --help | awk -v n="$name" 'length($0) > 80 { print n " --help: line wider than 80 columns: " $0; bad=1 } END { exit bad }' ||
    failed=1
  for doc in man readme; do
    if ! diff "$dir/help" "$dir/$doc" >"$dir/diff"; then
      echo "$name: --help (<) and the $doc (>) name different flags:"
      grep '^[<>]' "$dir/diff"
      failed=1
    fi
  done
done
# Every program, the helpers too, says its version and exits 0.
for name in trackdraw trackdraw-levels trackdraw-stats trackdraw-netcheck trackdraw-icon; do
  out=$("$build/$name" --version) || { echo "$name --version failed"; failed=1; continue; }
  grep -Eqx "$name [0-9]+\.[0-9]+\.[0-9]+" <<<"$out" || { echo "$name --version printed \"$out\""; failed=1; }
done
# A refused argument is echoed in one line: a line break or a terminal
# escape in it is shown, never printed raw.
bad_arg=$'--frob\n\e[2Jx'
for name in trackdraw trackdraw-levels trackdraw-stats; do
  rc=0
  "$build/$name" "$bad_arg" >/dev/null 2>"$dir/err" || rc=$?
  [ "$rc" -eq 2 ] || { echo "$name with a bad option: exit $rc, want 2"; failed=1; }
  [ "$(grep -c 'frob' "$dir/err")" -eq 1 ] && grep -q 'frob.*x' "$dir/err" ||
    { echo "$name: the bad option is not named in one line:"; head -3 "$dir/err" | cat -v; failed=1; }
  if LC_ALL=C grep -q $'\e' "$dir/err"; then echo "$name: a raw escape reached the terminal"; failed=1; fi
done
# Numbers on the helpers' command lines are whole (or finite) and in range,
# or refused with exit 2 before anything starts (the collector would serve).
refused() {
  local name=$1 rc=0
  shift
  TRACKDRAW_COLLECT_APP_KEY=fuzzyfuzzy timeout 10 "$build/$name" "$@" >/dev/null 2>"$dir/err" </dev/null || rc=$?
  [ "$rc" -eq 2 ] || { echo "$name $*: exit $rc, want 2"; failed=1; }
  LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$dir/err" && { echo "$name $*: raw control bytes on stderr"; failed=1; }
  return 0
}
refused trackdraw-icon "$dir/icons" 12abc
refused trackdraw-icon "$dir/icons" 99999999999
refused trackdraw-icon "$dir/icons" $'16\e[2J'
collect=(--store "sqlite:$dir/events.db" --spool "$dir/spool.db")
refused trackdraw-collect "${collect[@]}" --listen 127.0.0.1:18791 --rate nan
refused trackdraw-collect "${collect[@]}" --listen 127.0.0.1:18791 --rate inf
refused trackdraw-collect "${collect[@]}" --listen 127.0.0.1:18791 --threads 12abc
refused trackdraw-collect "${collect[@]}" --listen 127.0.0.1:8790junk
[ -e "$dir/icons" ] && { echo "trackdraw-icon drew icons for a refused size"; failed=1; }
exit $failed
