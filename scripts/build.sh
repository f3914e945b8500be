#!/usr/bin/env bash
# Configures and builds into the preset's folder.
#   scripts/build.sh [PRESET [TARGET...]]     (default preset: default, all targets)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
shift || true
cmake --preset "$preset" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build --preset "$preset" -j"$(nproc)" "${targets[@]}"
