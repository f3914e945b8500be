#!/usr/bin/env bash
# Installs into a temporary prefix, checks what landed, and starts the installed client.
set -euo pipefail
build="$1"
prefix=$(mktemp -d)
trap 'kill ${client:-} 2>/dev/null || true; rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/tarvo-client bin/tarvo-devsim lib/tarvo-client/tarvo-client lib/tarvo-client/ClientConfig.ini \
         share/applications/tarvo-client.desktop share/icons/hicolor/64x64/apps/tarvo-client.png; do
  [ -e "$prefix/$f" ] || { echo "missing $f"; exit 1; }
done
desktop-file-validate "$prefix/share/applications/tarvo-client.desktop"
QT_QPA_PLATFORM=offscreen "$prefix/bin/tarvo-client" &
client=$!
sleep 2
kill -0 "$client" || { echo "the installed client did not stay up"; exit 1; }
echo "install: 1 passed, 0 failed"
