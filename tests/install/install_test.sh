#!/usr/bin/env bash
# Installs into a temporary prefix, checks what landed, installs again over an edited system
# configuration, and starts the installed client.
#   tests/install/install_test.sh [BUILD_DIR]        (default: the build/ folder of this tree)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
[ -f "$build/CMakeCache.txt" ] || { echo "usage: $0 [BUILD_DIR]  (no build in $build: run scripts/build.sh first)" >&2; exit 2; }
fail() { echo "install: $*"; exit 1; }
. "$here/installed_files.sh"
prefix=$(mktemp -d)
trap 'kill ${client:-} 2>/dev/null || true; rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
check_installed "$prefix" "$prefix/etc/xdg"
# Installing again keeps what the operator wrote into the system configuration.
conf="$prefix/etc/xdg/tarvo-client/ClientConfig.ini"
printf '[Language]\nLang=2\n' > "$conf"
cmake --install "$build" --prefix "$prefix" >/dev/null
[ "$(cat "$conf")" = "$(printf '[Language]\nLang=2\n')" ] || fail "a second install overwrote the edited configuration"
XDG_CONFIG_DIRS="$prefix/etc/xdg" XDG_CONFIG_HOME="$prefix/nobody" QT_QPA_PLATFORM=offscreen "$prefix/bin/tarvo-client" &
client=$!
sleep 2
kill -0 "$client" || fail "the installed client did not stay up"
echo "install: 1 passed, 0 failed"
