#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite.
#   scripts/test.sh            the normal build
#   scripts/test.sh asan       the same suite under ASan + UBSan
#   scripts/test.sh tsan       the link and threading tests under TSan (not the end-to-end runs
#                              of the real binaries, the install check or the fuzz run)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
bash scripts/setup.sh
bash scripts/build.sh "$preset"
export QT_QPA_PLATFORM=offscreen
exclude=()
case "$preset" in
  asan) exclude=(-E '^fuzz_short_run$') ;;
  tsan) exclude=(-E '^(e2e\.|install|fuzz_short_run$)') ;;
esac
ctest --preset "$preset" -j"$(nproc)" --timeout 300 "${exclude[@]}"
