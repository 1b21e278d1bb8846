#!/usr/bin/env bash
# The installed product: `cmake --install` into a scratch DESTDIR lays out a
# standard prefix whose game plays level 1 from there (reading nothing of the
# source or build tree) in the player's language; the menu entry, metadata,
# icons and manual pages are valid; the .deb built by CPack carries the same
# tree with computed dependencies, passes lintian without errors and its
# game plays level 1 too.
set -euo pipefail
# Run by hand as well as under ctest, the connectivity check stays on this machine.
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
build=$(cd "$2" && pwd)
src=${TD_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$src/solutions/level1.json" "$dir/level1.json"
id=org.trackdraw.trackdraw

DESTDIR="$dir/root" cmake --install "$build" --prefix /usr >"$dir/install.log"
p="$dir/root/usr"
for f in bin/trackdraw bin/trackdraw-levels bin/trackdraw-stats libexec/trackdraw/trackdraw-netcheck share/trackdraw/Scenes/Game.json \
    share/trackdraw/Json/level/level.json share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/man/man6/trackdraw.6.gz share/man/man1/trackdraw-levels.1.gz share/man/man1/trackdraw-stats.1.gz \
    share/locale/de/LC_MESSAGES/trackdraw.mo share/locale/pt_BR/LC_MESSAGES/trackdraw.mo \
    share/doc/trackdraw/copyright; do
  [ -e "$p/$f" ] || { echo "not installed: $f"; exit 1; }
done

# Plays level 1 with the recorded solution; $1 = the game, $2 = locale.
play() {
  local game=$1 data
  data=$(mktemp -d "$dir/data.XXXX")
  LC_ALL=$2 "${tracer[@]}" "$game" --headless --data-dir "$data" --input "$dir/level1.json" --events "$data/ev" \
    --until next --max-seconds 60 --screenshot-at "3:$data/shot.png" 2>"$data/err" ||
    { echo "$game did not finish level 1:"; cat "$data/err"; exit 1; }
  python3 - "$data/ev" "$data/settings.json" <<'PY' || { echo "$game: level 1 not finished and saved"; exit 1; }
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
assert any(e["event"] == "level_finished" and e.get("stage") == 1 for e in events)
assert json.load(open(sys.argv[2]))["stage_key"] == 1
PY
}

# Nothing of the source or build tree is read by the installed game.
tracer=()
if command -v strace >/dev/null && [ -z "${TD_NO_STRACE:-}" ]; then
  # LeakSanitizer cannot run under ptrace: leaks are checked by the other runs.
  tracer=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -f -qq -e trace=%file -o "$dir/trace")
fi
play "$p/bin/trackdraw" de_DE.UTF-8
if ((${#tracer[@]})); then
  if grep -F -e "\"$src/" -e "\"$build/" "$dir/trace" | grep -v ENOENT >"$dir/outside"; then
    echo "the installed game opened files outside its prefix:"; head "$dir/outside"; exit 1
  fi
  grep -q "usr/share/trackdraw/Scenes/Game.json" "$dir/trace"
  grep -q "usr/share/locale/de/LC_MESSAGES/trackdraw.mo" "$dir/trace"
  grep -q "usr/libexec/trackdraw/trackdraw-netcheck" "$dir/trace"  # the check ran the installed helper
fi
tracer=()

desktop-file-validate "$p/share/applications/$id.desktop"
appstreamcli validate --no-net --pedantic "$p/share/metainfo/$id.metainfo.xml" >"$dir/as.out" ||
  { cat "$dir/as.out"; exit 1; }
grep -q "^Icon=trackdraw$" "$p/share/applications/$id.desktop"
# A scalable icon beside the drawn sizes: well-formed SVG of a square.
python3 - "$p/share/icons/hicolor/scalable/apps/trackdraw.svg" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag.endswith("svg") and root.get("viewBox") == "0 0 100 100", root.attrib
PY
python3 - "$p/share/icons/hicolor" <<'PY'
import pathlib, struct, sys, zlib
# Each size as its folder says, RGBA, transparent corners, an opaque middle.
def rgba(path):
    data = path.read_bytes()
    w, h, depth, kind = struct.unpack(">IIBB", data[16:26])
    assert (depth, kind) == (8, 6), f"{path}: not 8-bit RGBA"
    chunks, i = [], 8
    while i < len(data):
        size, tag = struct.unpack(">I4s", data[i:i + 8])
        if tag == b"IDAT":
            chunks.append(data[i + 8:i + 8 + size])
        i += 12 + size
    raw, stride, prev, rows = zlib.decompress(b"".join(chunks)), 4 * w, bytearray(4 * w), []
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b, c = prev[x], prev[x - 4] if x >= 4 else 0
            pred = [0, a, b, (a + b) // 2,
                    min((a, b, c), key=lambda v: abs(a + b - c - v))][f]
            line[x] = (line[x] + pred) & 255
        rows.append(line)
        prev = line
    return w, h, rows
for n in (16, 22, 24, 32, 48, 64, 128, 256, 512):
    w, h, rows = rgba(pathlib.Path(sys.argv[1]) / f"{n}x{n}/apps/trackdraw.png")
    corner, middle = rows[0][3], rows[n // 2][4 * (n // 2) + 3]
    assert (w, h, corner, middle) == (n, n, 0, 255), f"icon {n}: {w}x{h}, corner alpha {corner}, middle {middle}"
PY
for page in man6/trackdraw.6 man1/trackdraw-levels.1 man1/trackdraw-stats.1; do
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$p/share/man/$page.gz" 2>&1 >/dev/null)
  [ -z "$out" ] || { echo "$page: $out"; exit 1; }
done

# The Debian package (skipped in sanitizer builds: it ships release programs).
if grep -q '^TD_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then echo ok; exit 0; fi
(cd "$build" && cpack -G DEB -B "$dir/pkg" >"$dir/cpack.log") || { cat "$dir/cpack.log"; exit 1; }
deb=$(ls "$dir"/pkg/trackdraw_*_amd64.deb)
dpkg-deb -f "$deb" Depends >"$dir/depends"
for need in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libbox2d2 libopenal1 libcurl4 fonts-dejavu-core; do
  grep -q "$need" "$dir/depends" || { echo "Depends lacks $need: $(cat "$dir/depends")"; exit 1; }
done
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >"$dir/lintian.out" 2>&1 || { cat "$dir/lintian.out"; exit 1; }
fi
dpkg-deb -x "$deb" "$dir/deb"
play "$dir/deb/usr/games/trackdraw" pt_BR.UTF-8
echo ok
