#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the sources of the program and the simulator, and fails on any
# finding. Uses the compile commands of the default build (configured here when missing).
#   scripts/tidy.sh [FILE...]     (default: every source file of the program and the simulator)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-tidy >/dev/null || { echo "tidy: clang-tidy is missing (scripts/setup.sh --tests)" >&2; exit 2; }
[ -f build/compile_commands.json ] || cmake --preset default >/dev/null
if [ $# -gt 0 ]; then
  files=("$@")
else
  # What the build compiles, less the tests, benchmarks, fuzzers and generated files.
  mapfile -t files < <(python3 -c '
import json, os
root = os.getcwd() + "/"
for c in json.load(open("build/compile_commands.json")):
    f = os.path.normpath(os.path.join(c["directory"], c["file"]))
    rel = f[len(root):] if f.startswith(root) else None
    if rel and rel.split("/")[0] not in ("tests", "bench", "fuzz") and not rel.startswith("build"):
        print(rel)' | sort -u)
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
printf '%s\n' "${files[@]}" | xargs -P"${JOBS:-4}" -n4 clang-tidy -p build --quiet >"$log" 2>&1 || true
if grep -qE '(warning|error): ' "$log"; then
  grep -E '(warning|error): ' "$log" | sort -u >&2
  echo "tidy: $(grep -cE '(warning|error): ' "$log") findings in ${#files[@]} files" >&2
  exit 1
fi
echo "tidy: ${#files[@]} files clean"
