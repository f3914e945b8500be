#!/usr/bin/env bash
# What `scripts/windows.sh --test` runs: the Windows build tried under Wine on this machine.
#   1. the test programs cross-built against the Windows SDK (tests/LinuxOnly.cmake names what is
#      left out) in build-win-test/, run by ctest with Wine as the emulator;
#   2. the packaged client (build-win/dist/, made by scripts/windows.sh) end to end under Wine on
#      Xvfb against the Linux simulator on loopback, its files compared byte for byte with what
#      the Linux client writes for the same records (scripts/windows/wine_e2e.py).
#   scripts/windows/test.sh [--unit|--e2e]   one of the two only
# The Linux build (build/, the default preset) gives the simulator and the Linux client.
# Environment: JOBS (parallel jobs, default 8).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${JOBS:-8}
triple=x86_64-w64-mingw32
build="$repo/build-win-test"
what=${1:-all}
case "$what" in all | --unit | --e2e) ;; *) echo "usage: scripts/windows/test.sh [--unit|--e2e]" >&2; exit 2 ;; esac

die() { echo "windows/test.sh: $*" >&2; exit 1; }
log() { echo "windows/test.sh: $*" >&2; }

t0=$SECONDS
# Wine and the compiler; xdotool, ImageMagick, ffprobe, openpyxl and GoogleTest's Linux package.
bash "$repo/scripts/setup.sh" --tests
bash "$repo/scripts/setup.sh" --windows
sdk=$(bash "$repo/scripts/windows.sh" --sdk | tail -n 1)
[ -d "$sdk/bin" ] || die "no Windows SDK at '$sdk'"
if [ "$what" != --unit ]; then
  # The simulator and the Linux client whose files the Windows client's must equal.
  (cd "$repo" && cmake --preset default >/dev/null &&
    nice -n 10 cmake --build --preset default -j "$jobs" --target tarvo-client tarvo-devsim >&2)
fi

if [ "$what" != --e2e ]; then
  nice -n 10 cmake -G Ninja -S "$repo" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
    -DTARVO_WIN_SDK="$sdk" -DCMAKE_BUILD_TYPE=Release -DQT_HOST_PATH=/usr \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DTARVO_BUILD_TESTS=ON \
    -DTARVO_BUILD_BENCH=OFF -DTARVO_WERROR=ON -DCMAKE_CROSSCOMPILING_EMULATOR=wine >&2
  # -O2 as the Linux tests are built: at -O3 GCC 12 warns of an overlap inside std::string that
  # is not there (-Wrestrict), and warnings fail the build.
  nice -n 10 cmake --build "$build" -j "$jobs" >&2
  log "built in $((SECONDS - t0)) s"
fi
if [ "$what" != --unit ]; then
  [ -f "$repo/build-win/dist/tarvo-client.exe" ] || die "no build-win/dist/ (scripts/windows.sh)"
fi

# One X server for both parts: Wine's desktop process stays bound to the display it started with.
xvfb_pid=
finish() {
  wineserver -k 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap finish EXIT
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1400x1100x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || die "Xvfb did not start"
export DISPLAY=":$(cat "$display_file")"
rm -f "$display_file"

# A Wine prefix of the tests' own.
export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# ctest would hang on Wine's first start (it makes the prefix): the server stays up across the
# runs, started and made ready here.
wineserver -p
timeout 600 wine cmd /c exit >/dev/null 2>&1 || die "Wine did not start"

rc=0
if [ "$what" != --e2e ]; then
  t1=$SECONDS
  # The test programs find their DLLs and Qt's plugins (offscreen for the window tests) in the SDK
  # and the compiler's runtime; the packaged client below finds its own beside it, or fails.
  gcc_dir=$(dirname "$($triple-g++-posix -print-file-name=libstdc++-6.dll)")
  sys_dir=$(dirname "$(readlink -f "$($triple-g++-posix -print-file-name=libwinpthread-1.dll)")")
  (cd "$build" && WINEPATH="Z:$sdk/bin;Z:$gcc_dir;Z:$sys_dir" QT_PLUGIN_PATH="Z:$sdk/plugins" \
    ctest -j "$jobs" --timeout 300 --output-on-failure) || rc=1
  log "test programs under Wine: $((SECONDS - t1)) s"
fi
if [ "$what" != --unit ]; then
  t1=$SECONDS
  /usr/bin/python3 "$repo/scripts/windows/wine_e2e.py" "$repo/build-win/dist" "$repo/build" || rc=1
  log "end to end under Wine: $((SECONDS - t1)) s"
fi
log "$([ "$rc" -eq 0 ] && echo passed || echo FAILED) in $((SECONDS - t0)) s"
exit "$rc"
