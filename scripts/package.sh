#!/usr/bin/env bash
# Builds the Debian package of the client and the simulator: a Release build with prefix /usr
# in its own folder, then cpack. Prints the path of the .deb.
#   scripts/package.sh [BUILD_DIR]          (default: build-deb)
# TARVO_WERROR=ON in the environment fails the build on any compiler warning (the package test does).
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-build-deb}")"
# Debian's own compiler and linker flags (hardening; the build folder mapped out of the binaries).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_BENCH=OFF -DTARVO_WERROR="${TARVO_WERROR:-OFF}" >/dev/null
cmake --build "$out" -j"${JOBS:-$(nproc)}" >/dev/null
(cd "$out" && rm -f ./*.deb && cpack -G DEB >/dev/null 2>"$out/cpack.log") || { cat "$out/cpack.log" >&2; exit 1; }
ls "$out"/*.deb
