#!/usr/bin/env bash
# Makes the README's pictures again (docs/*.png) from the real client against the simulator, under Xvfb,
# by running the end-to-end walk with screenshots on. With --tour, also saves every window in all three
# languages into build/tour/ for a person to look over.
#   scripts/screenshots.sh [--tour]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
bash scripts/build.sh
build="$PWD/build"
dbus-run-session -- /usr/bin/python3 tests/e2e/test_walk.py "$build" --shots "$PWD/docs"
# The live page in Spanish and in Chinese, as a 1366x768 laptop screen shows it.
shots="$build/shots"
rm -rf "$shots"
for lang in 0 1; do
  dbus-run-session -- /usr/bin/python3 tests/e2e/layout_shots.py "$build" "$lang" 1366x768 "$shots"
done
convert "$shots/main-1366x768-lang0.png" -crop 1280x728+0+0 +repage -resize 70% -colors 64 -strip PNG8:docs/live-page-es.png
convert "$shots/main-1366x768-lang1.png" -crop 1280x728+0+0 +repage -resize 70% -colors 64 -strip PNG8:docs/live-page-zh.png
if [ "${1:-}" = "--tour" ]; then
  for lang in 0 1 2; do
    dbus-run-session -- /usr/bin/python3 tests/e2e/tour.py "$build" "$lang" "$build/tour/lang$lang"
  done
  echo "windows in every language: $build/tour/"
fi
du -ch docs/*.png | tail -1
