#!/usr/bin/env bash
# Formats the project's C++ sources with .clang-format.
#   scripts/format.sh            rewrites every tracked .cpp and .h that is not formatted
#   scripts/format.sh --check    changes nothing; lists the files that are not formatted and fails if any
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format: clang-format is missing (scripts/setup.sh --tests)" >&2; exit 2; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
case "${1:-}" in
  "") clang-format -i "${files[@]}" ;;
  --check)
    bad=()
    for f in "${files[@]}"; do
      clang-format "$f" | cmp -s "$f" - || bad+=("$f")
    done
    if [ ${#bad[@]} -gt 0 ]; then
      printf 'not formatted: %s\n' "${bad[@]}" >&2
      echo "format: ${#bad[@]} of ${#files[@]} files differ (scripts/format.sh rewrites them)" >&2
      exit 1
    fi
    echo "format: all ${#files[@]} files formatted" ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac
