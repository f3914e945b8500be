#!/usr/bin/env bash
# Installs what is missing, builds, starts the device simulator on 127.0.0.1:9011
# and 127.0.0.2:9011, and opens the client pointed at the first one.
#   scripts/demo.sh [--lang en|es|zh]
set -euo pipefail
cd "$(dirname "$0")/.."
lang=2
lang_given=0
while [ $# -gt 0 ]; do
  case "$1" in
    --lang) shift; lang_given=1; case "${1:-}" in es) lang=0 ;; zh) lang=1 ;; en) lang=2 ;; *) echo "--lang en|es|zh" >&2; exit 2 ;; esac ;;
    *) echo "usage: scripts/demo.sh [--lang en|es|zh]" >&2; exit 2 ;;
  esac
  shift
done
bash scripts/setup.sh
bash scripts/build.sh default tarvo-client tarvo-devsim
config=build/app/ClientConfig.ini
# A foreign configuration left by an interrupted tests/config/foreign_config.sh is not the operator's.
if [ -f "$config" ] && head -n 1 "$config" | grep -qF "tests/config/foreign_config.sh"; then rm -f "$config"; fi
if [ ! -f "$config" ]; then
  printf '[Language]\nLang=%s\nFunc=0\n[Network]\nIP=127.0.0.1\nPort=9011\n' "$lang" > "$config"
elif [ "$lang_given" = 1 ]; then
  # An existing file is kept as the operator wrote it; only an explicit --lang changes its language.
  if grep -qi '^Lang=' "$config"; then sed -i "s/^[Ll][Aa][Nn][Gg]=.*/Lang=$lang/" "$config"
  else printf '[Language]\nLang=%s\n' "$lang" >> "$config"; fi
fi
build/devsim/tarvo-devsim --device 127.0.0.1:9011 --device 127.0.0.2:9011 &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running the client under Xvfb (screen :99)." >&2
  Xvfb :99 -screen 0 1400x1100x24 >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $sim $xvfb 2>/dev/null || true' EXIT
  export DISPLAY=:99
  sleep 1
fi
build/app/tarvo-client
