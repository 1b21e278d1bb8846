#!/usr/bin/env bash
# Builds the browser version into build-web/ (index.html, trackdraw.js,
# trackdraw.wasm, trackdraw.data) with Debian's emscripten. The libraries
# the game links are built once from Debian's source packages into a cache
# folder (TD_WEB_DEPS, build-web-deps/ by default) that later runs reuse.
# Usage: scripts/web.sh [--deps-only] [--collector URL [--collector-key KEY]]
# (--collector: the event collector the page sends to; none by default, then
# events stay in the browser's storage).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
DEPS=${TD_WEB_DEPS:-$ROOT/build-web-deps}
OUT=${TD_WEB_OUT:-$ROOT/build-web}
JOBS=${TD_JOBS:-$(nproc)}
DEPS_ONLY=0
COLLECTOR=${TD_COLLECTOR_URL:-}
COLLECTOR_KEY=${TD_COLLECTOR_KEY:-}
while (($#)); do
  case "$1" in
  --deps-only) DEPS_ONLY=1 ;;
  --collector)
    COLLECTOR=$2
    shift
    ;;
  --collector-key)
    COLLECTOR_KEY=$2
    shift
    ;;
  *)
    echo "web.sh: unknown option $1" >&2
    exit 2
    ;;
  esac
  shift
done

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
# Debian's emcc runs its JavaScript tools under node; a node that is not
# Debian's only finds node-acorn through NODE_PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

need=()
for p in emscripten node-acorn dpkg-dev cmake gettext fonts-dejavu-core nlohmann-json3-dev libglm-dev \
  libtweeny-dev libstb-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep "install ok installed" >/dev/null || need+=("$p")
done
if ((${#need[@]})); then
  echo "web.sh: installing ${need[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${need[@]}"
fi

# name:version-prefix of each Debian source package the build needs.
SRC_PKGS=(libsdl2 libsdl2-ttf freetype box2d imgui zlib)
STAMP=$DEPS/stamp-v2

add_deb_src() {
  # A deb-src entry beside the binary one, with the same URIs and key.
  local list=/etc/apt/sources.list.d/trackdraw-src.sources
  if grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ || grep -qs '^deb-src' /etc/apt/sources.list; then
    return 1
  fi
  local base
  base=$(awk '/^URIs:/ && !u {u=$2} END {print u}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  [ -n "$base" ] || base=$(awk '$1=="deb" {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
  if [ -z "$base" ]; then
    echo "web.sh: no Debian binary source entry found to mirror as deb-src" >&2
    exit 1
  fi
  printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$base" | $SUDO tee "$list" >/dev/null
  return 0
}

fetch_sources() {
  mkdir -p "$DEPS/src"
  local missing=()
  for p in "${SRC_PKGS[@]}"; do
    ls "$DEPS/src/${p}_"*.dsc >/dev/null 2>&1 || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  if add_deb_src || ! (cd "$DEPS/src" && apt-get source --download-only "${missing[0]}" >/dev/null 2>&1); then
    $SUDO apt-get update -qq
  fi
  (cd "$DEPS/src" && apt-get source --download-only "${missing[@]}")
}

unpack() { # package -> prints the unpacked folder
  local p=$1 dsc dir
  dsc=$(ls "$DEPS/src/${p}_"*.dsc)
  dsc=${dsc%%$'\n'*} # the first, should there be more
  dir=$DEPS/src/$p
  if [ ! -d "$dir" ]; then
    dpkg-source --no-check -x "$dsc" "$dir" >/dev/null
  fi
  echo "$dir"
}

build_deps() {
  fetch_sources
  local P=$DEPS/prefix B=$DEPS/b
  mkdir -p "$P/include" "$P/lib" "$B"
  local cm=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$P" -DCMAKE_PREFIX_PATH="$P" -DBUILD_SHARED_LIBS=OFF)
  local s
  s=$(unpack libsdl2)
  emcmake cmake -S "$s" -B "$B/sdl2" "${cm[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF >/dev/null
  cmake --build "$B/sdl2" -j"$JOBS" >/dev/null
  cmake --install "$B/sdl2" >/dev/null
  s=$(unpack zlib)
  mkdir -p "$B/zlib"
  (cd "$B/zlib" && for f in adler32 crc32 deflate inflate inftrees inffast trees zutil compress uncompr; do
    emcc -O2 -c "$s/$f.c" -o "$f.o"
  done && emar rcs "$P/lib/libz.a" ./*.o)
  cp "$s/zlib.h" "$s/zconf.h" "$P/include/"
  s=$(unpack freetype)
  emcmake cmake -S "$s" -B "$B/freetype" "${cm[@]}" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$P/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$P/include" >/dev/null
  cmake --build "$B/freetype" -j"$JOBS" >/dev/null
  cmake --install "$B/freetype" >/dev/null
  s=$(unpack box2d)
  emcmake cmake -S "$s" -B "$B/box2d" "${cm[@]}" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF >/dev/null
  cmake --build "$B/box2d" -j"$JOBS" >/dev/null
  cmake --install "$B/box2d" >/dev/null
  # SDL2_ttf and Dear ImGui: their few sources compile directly.
  s=$(unpack libsdl2-ttf)
  mkdir -p "$B/ttf"
  emcc -O2 -c "$s/SDL_ttf.c" -I"$P/include/SDL2" -I"$P/include/freetype2" -o "$B/ttf/SDL_ttf.o"
  emar rcs "$P/lib/libSDL2_ttf.a" "$B/ttf/SDL_ttf.o"
  cp "$s/SDL_ttf.h" "$P/include/SDL2/"
  s=$(unpack imgui)
  mkdir -p "$B/imgui" "$P/include/imgui"
  (cd "$B/imgui" && for f in imgui imgui_draw imgui_tables imgui_widgets; do
    emcc -O2 -std=c++17 -c "$s/$f.cpp" -o "$f.o"
  done && emar rcs "$P/lib/libimgui.a" ./*.o)
  cp "$s"/imgui.h "$s"/imconfig.h "$s"/imgui_internal.h "$s"/imstb_*.h "$P/include/imgui/"
  touch "$STAMP"
}

if [ ! -f "$STAMP" ]; then
  echo "web.sh: building the libraries into $DEPS (once)"
  build_deps
fi
# Header-only libraries come from their Debian packages as they are.
H=$DEPS/prefix/include/headers
if [ ! -d "$H" ]; then
  mkdir -p "$H.tmp"
  cp -r /usr/include/nlohmann /usr/include/glm "$H.tmp/"
  cp -r /usr/include/tweeny/. /usr/include/stb/. "$H.tmp/"
  mv "$H.tmp" "$H"
fi
((DEPS_ONLY)) && exit 0

# The game: the same sources as the desktop, configured for the browser.
OBJ=${TD_WEB_OBJ:-$ROOT/build-web-obj}
cfg=(-DCMAKE_BUILD_TYPE=Release -DTD_WEB_PREFIX="$DEPS/prefix" -DTD_COLLECTOR_URL="$COLLECTOR"
  -DTD_COLLECTOR_KEY="$COLLECTOR_KEY")
emcmake cmake -S "$ROOT" -B "$OBJ" "${cfg[@]}" >/dev/null
cmake --build "$OBJ" -j"$JOBS" --target trackdraw
mkdir -p "$OUT"
cp "$OBJ/trackdraw.js" "$OBJ/trackdraw.wasm" "$OBJ/trackdraw.data" "$OUT/"
cp "$ROOT/engine/platform/web/index.html" "$OUT/index.html"
echo "web.sh: built $OUT (index.html, trackdraw.js, trackdraw.wasm, trackdraw.data)"
