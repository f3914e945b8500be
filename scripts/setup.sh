#!/usr/bin/env bash
# Installs the Debian packages that are missing; does nothing when all are there.
#   scripts/setup.sh            what building and running the client and the simulator need (the demo)
#   scripts/setup.sh --tests    that, and what the tests, benchmarks, fuzzers, the package checks and
#                               the end-to-end runs need (the test command)
#   scripts/setup.sh --windows  that, and what scripts/windows.sh needs to cross-build the Windows SDK
#                               from Debian's source packages, the client, its installer, and to run
#                               them under Wine; adds a deb-src entry for the archive already in use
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
  x11-utils xdotool xclip imagemagick
  ffmpeg python3 python3-openpyxl
  dbus dbus-x11 at-spi2-core python3-pyatspi
  desktop-file-utils appstream lintian dpkg-dev man-db
  postgresql postgresql-common
)
# The Windows build: the mingw-w64 compiler with the posix thread model (std::thread and the
# C++ runtime's mutexes need it), nasm for libjpeg-turbo's SIMD, nsis for the installer, Wine
# for the tests, Debian's ready zlib for mingw (Debian 12 has no iconv for mingw: the Windows
# code pages do that work there), dpkg-dev for apt-get source, ninja for Qt's build and
# lrelease for Qt's translations, icotool for the program's Windows icon; fonts-wine gives Wine
# its Tahoma, the dialog font Qt takes from Windows (without it the programs show a serif fallback).
windows=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev mingw-w64-tools
  nasm nsis wine64 wine fonts-wine libz-mingw-w64-dev
  zip dpkg-dev ninja-build qt6-l10n-tools icoutils
)
pkgs=("${build[@]}")
want_src=0
case "${1:-}" in
  "") ;;
  --tests) pkgs+=("${tests[@]}") ;;
  --windows) pkgs+=("${windows[@]}"); want_src=1 ;;
  *) echo "usage: scripts/setup.sh [--tests|--windows]" >&2; exit 2 ;;
esac
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
# apt-get source needs a deb-src entry; the one added names the same archive, suites and keyring
# as the machine's own deb entry, so the sources match the installed binaries' versions.
src_file=/etc/apt/sources.list.d/tarvo-src.sources
added_src=0
if [ "$want_src" -eq 1 ] && ! grep -rqsE '^(Types:.*deb-src|deb-src )' \
    /etc/apt/sources.list /etc/apt/sources.list.d/; then
  own=/etc/apt/sources.list.d/debian.sources
  [ -f "$own" ] || { echo "setup.sh: $own not found; add a deb-src entry by hand" >&2; exit 1; }
  sed -n 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/; /^Types:\|^URIs:\|^Suites:\|^Components:\|^Signed-By:\|^$/p' \
    "$own" | "${sudo_cmd[@]}" tee "$src_file" >/dev/null
  added_src=1
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ "$added_src" -eq 1 ]; then
  "${sudo_cmd[@]}" apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
