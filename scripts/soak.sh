#!/usr/bin/env bash
# Sixteen simulated devices against the real client under Xvfb: the largest record log of each
# downloaded once and a minute of video, all sixteen logs again at once by the All Devices
# window, then random faults with the pictures refreshed continuously; prints CPU, memory (and
# its peak), threads, descriptors and UI stalls.
#   scripts/soak.sh [--load] [MINUTES] [SEED] [BUILD_DIR]     (default 10 minutes, seed 1, build/)
# --load runs one busy process per core beside every phase.
set -euo pipefail
cd "$(dirname "$0")/.."
load=()
if [ "${1:-}" = --load ]; then
  load=(--load)
  shift
fi
minutes="${1:-10}"
seed="${2:-1}"
build="${3:-build}"
if [ "$build" = build ]; then
  bash scripts/setup.sh --tests
  bash scripts/build.sh default
fi
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for phase in idle work batch soak shutdown; do
  dbus-run-session -- /usr/bin/python3 scripts/soak.py "${load[@]}" "$phase" "$build" "$minutes" "$seed" "$results" 2>&1 |
    grep -v -e '^dbus-daemon' -e '^SpiRegistry'
done
/usr/bin/python3 scripts/soak.py report "$build" "$minutes" "$seed" "$results"
