#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite.
#   scripts/test.sh            the normal build
#   scripts/test.sh asan       the same suite under ASan + UBSan
#   scripts/test.sh tsan       the link and threading tests under TSan (not the end-to-end runs
#                              of the real binaries, the runs with a foreign configuration, the
#                              install check, the fuzz run or the minute-long dialog test)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
bash scripts/setup.sh --tests
bash scripts/build.sh "$preset"
export QT_QPA_PLATFORM=offscreen
exclude=()
case "$preset" in
  asan) exclude=(-E '^fuzz_short_run$') ;;
  # The dialog test holds real dialogs open a minute against 16 devices at the program's own
  # time-outs (1.25 s): a claim about real time that TSan's slowdown of many times cannot keep.
  tsan) exclude=(-E '^(e2e\.|config\.|install|fuzz_short_run$|fleet_dialog_test\.)') ;;
esac
# Sanitizer builds run several times slower: half as many tests at once keeps their waits honest.
jobs=$(nproc)
[ "$preset" = default ] || jobs=$(( jobs > 3 ? jobs / 2 : 2 ))
ctest --preset "$preset" -j"$jobs" --timeout 300 "${exclude[@]}"
