#!/usr/bin/env bash
# Installs the Debian packages that are missing; does nothing when all are there.
#   scripts/setup.sh            what building and running the client and the simulator need (the demo)
#   scripts/setup.sh --tests    that, and what the tests, benchmarks, fuzzers, the package checks and
#                               the end-to-end runs need (the test command)
set -euo pipefail
# Building and running. OpenCV: the two modules the program links, found by cmake/FindOpenCVLight.cmake
# (the libopencv-dev metapackage, the only one with OpenCV's CMake config, brings some 300 more packages).
# Xvfb lets the demo open its window on a machine without a display.
build=(
  g++ cmake make pkg-config
  qt6-base-dev qt6-base-dev-tools
  libopencv-core-dev libopencv-imgproc-dev libxlsxwriter-dev libturbojpeg0-dev
  libsqlite3-dev libpq-dev zlib1g-dev libexpat1-dev
  librsvg2-bin
  fonts-wqy-microhei qt6-translations-l10n
  xvfb xauth
)
# Tests (GoogleTest), benchmarks, fuzzers (clang + libFuzzer), the end-to-end runs through the
# accessibility bus, the output checks (workbook, video), the Debian package checks and the
# PostgreSQL server the archive tests start for themselves; clang-format and clang-tidy for
# scripts/format.sh and scripts/tidy.sh.
tests=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  x11-utils xdotool imagemagick
  ffmpeg python3 python3-openpyxl
  dbus dbus-x11 at-spi2-core python3-pyatspi
  desktop-file-utils appstream lintian dpkg-dev man-db
  postgresql postgresql-common
)
pkgs=("${build[@]}")
case "${1:-}" in
  "") ;;
  --tests) pkgs+=("${tests[@]}") ;;
  *) echo "usage: scripts/setup.sh [--tests]" >&2; exit 2 ;;
esac
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
