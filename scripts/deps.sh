#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing.
set -euo pipefail
PKGS=(cmake g++ make pkg-config libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core libbox2d-dev
  nlohmann-json3-dev libglm-dev libopenal-dev libtweeny-dev libimgui-dev libcurl4-openssl-dev zlib1g-dev
  libpng-dev libstb-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool imagemagick xauth python3 clang clang-format
  libclang-rt-dev gettext libsqlite3-dev libcpp-httplib-dev clickhouse-server clickhouse-client
  desktop-file-utils appstream lintian strace man-db chromium)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep "install ok installed" >/dev/null || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
