#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a while, on a copy of its seed corpus
# (libFuzzer never writes into fuzz/corpus). Prints executions and findings per target and
# fails when any target found something.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [BUILD_DIR]     (default 60 s, the fuzz preset's build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build="${2:-}"
if [ -z "$build" ]; then
  bash scripts/setup.sh --tests
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j"$(nproc)"
  build=build-fuzz
else
  # The same settings as the fuzz preset, in a directory of the caller's choosing.
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTARVO_BUILD_FUZZ=ON -DTARVO_BUILD_UI=OFF -DTARVO_BUILD_BENCH=OFF -DTARVO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" >/dev/null
fi
# Memory limits per allocation: the reader must refuse lengths above 6 MiB before allocating,
# so it runs with a 6 MB limit; the stream target builds pictures and a 6 MiB assembly buffer.
limit_for() {
  case "$1" in
    fuzz_reader|fuzz_config|fuzz_records|fuzz_params|fuzz_camera) echo 6 ;;
    *) echo 64 ;;
  esac
}
failed=0
printf '%-14s %12s %9s %s\n' target executions findings malloc_limit_mb
for bin in "$build"/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  corpus="fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  mkdir "$work/corpus" "$work/artifacts"
  [ -d "$corpus" ] && cp -r "$corpus/." "$work/corpus/"
  limit=$(limit_for "$name")
  status=0
  "$bin" -max_total_time="$seconds" -malloc_limit_mb="$limit" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1 || status=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  findings=$(find "$work/artifacts" -type f | wc -l)
  [ "$status" -ne 0 ] && [ "$findings" -eq 0 ] && findings=1
  printf '%-14s %12s %9s %s\n' "$name" "${execs:-?}" "$findings" "$limit"
  if [ "$findings" -ne 0 ]; then
    failed=1
    grep -E 'ERROR|SUMMARY|#[0-9]+ ' "$work/log" | head -30 || true
    mkdir -p "$build/findings/$name" && cp -r "$work/artifacts/." "$build/findings/$name/" || true
    echo "   inputs kept in $build/findings/$name"
  fi
  rm -rf "$work"
done
exit "$failed"
