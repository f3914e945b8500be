#!/usr/bin/env bash
# Installs into a temporary prefix, checks what landed, and starts the installed client.
set -euo pipefail
build="$1"
prefix=$(mktemp -d)
trap 'kill ${client:-} 2>/dev/null || true; rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/tarvo-client bin/tarvo-devsim lib/tarvo-client/tarvo-client lib/tarvo-client/ClientConfig.ini \
         share/applications/tarvo-client.desktop share/icons/hicolor/64x64/apps/tarvo-client.png \
         share/icons/hicolor/48x48/apps/tarvo-client.png share/icons/hicolor/scalable/apps/tarvo-client.svg; do
  [ -e "$prefix/$f" ] || { echo "missing $f"; exit 1; }
done
# Recording needs no module and no codec library: the client writes its AVI over libjpeg-turbo.
if ls "$prefix/lib/tarvo-client/"*.so >/dev/null 2>&1; then echo "a module was installed"; exit 1; fi
if ldd "$prefix/lib/tarvo-client/tarvo-client" | grep -E 'videoio|avcodec|avformat|gstreamer'; then
  echo "the client maps a video library"; exit 1
fi
ldd "$prefix/lib/tarvo-client/tarvo-client" | grep -q turbojpeg || { echo "the client does not link libjpeg-turbo"; exit 1; }
desktop-file-validate "$prefix/share/applications/tarvo-client.desktop"
# Each size is what its folder says, and the scalable one is well-formed SVG.
[ "$(identify -format '%wx%h' "$prefix/share/icons/hicolor/48x48/apps/tarvo-client.png")" = 48x48 ] || { echo "48x48 icon is not 48x48"; exit 1; }
[ "$(identify -format '%wx%h' "$prefix/share/icons/hicolor/64x64/apps/tarvo-client.png")" = 64x64 ] || { echo "64x64 icon is not 64x64"; exit 1; }
/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg")' \
  "$prefix/share/icons/hicolor/scalable/apps/tarvo-client.svg" || { echo "scalable icon is not SVG"; exit 1; }
# The installed sample configuration has every section the README names.
for section in Language Network Engineer Video; do
  grep -q "^\[$section\]" "$prefix/lib/tarvo-client/ClientConfig.ini" || { echo "ClientConfig.ini lacks [$section]"; exit 1; }
done
QT_QPA_PLATFORM=offscreen "$prefix/bin/tarvo-client" &
client=$!
sleep 2
kill -0 "$client" || { echo "the installed client did not stay up"; exit 1; }
echo "install: 1 passed, 0 failed"
