#!/usr/bin/env bash
# Builds the Debian package, checks what it holds, installs it into a scratch root with dpkg,
# reinstalls it over an edited configuration, and runs lintian on it.
#   tests/install/deb_test.sh [PACKAGE_BUILD_DIR]     (default: build-deb/ of this tree)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$(cd "$here/../.." && pwd)"
out="$(realpath -m "${1:-$src/build-deb}")"
fail() { echo "deb: $*"; exit 1; }
. "$here/installed_files.sh"
# With Debian's hardening flags at -O3 too, the build stays free of warnings.
deb=$(TARVO_WERROR=ON bash "$src/scripts/package.sh" "$out" | tail -1)
root=$(mktemp -d)
trap 'kill ${client:-} 2>/dev/null || true; rm -rf "$root"' EXIT

grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$out/CMakeCache.txt" || fail "not a Release build"
dpkg-deb -x "$deb" "$root/x"
check_installed "$root/x/usr" "$root/x/etc/xdg"
for f in "$root"/x/usr/bin/*; do
  file "$f" | grep -q ', stripped' || fail "$f is not stripped"
  grep -qaF -e "$src" -e "$out" "$f" && fail "$f names a folder of the build machine"
done
[ "$(dpkg-deb -I "$deb" conffiles)" = /etc/xdg/tarvo-client/ClientConfig.ini ] || fail "conffiles: $(dpkg-deb -I "$deb" conffiles)"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6widgets6 libopencv-core libopencv-imgproc libturbojpeg0 libxlsxwriter; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
grep -qE 'opencv-(videoio|highgui|dnn)' <<<"$depends" && fail "Depends names an OpenCV module the client does not use: $depends"
# libpq and the twenty libraries it brings are mapped only when a PostgreSQL archive is opened:
# the client runs without them, so the package only recommends libpq5.
readelf -d "$root/x/usr/bin/tarvo-client" | grep -q 'NEEDED.*libpq' && fail "tarvo-client links libpq at start-up"
grep -q libpq <<<"$depends" && fail "Depends names libpq: $depends"
grep -qw libpq5 <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "Recommends lacks libpq5: $(dpkg-deb -f "$deb" Recommends)"
# The version of project() reaches the package, its manual pages, changelog and metainfo.
version=$(sed -n 's/^project(tarvo_client VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] && [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version), project $version"
for page in tarvo-client tarvo-devsim; do
  zcat "$root/x/usr/share/man/man1/$page.1.gz" | head -1 | grep -qF "tarvo-client $version" || fail "man page $page is not of $version"
done
zcat "$root/x/usr/share/doc/tarvo-client/changelog.gz" | head -1 | grep -qF "tarvo-client ($version)" || fail "changelog is not of $version"
grep -qF "<release version=\"$version\"" "$root/x/usr/share/metainfo/tarvo-client.metainfo.xml" || fail "metainfo is not of $version"
grep -qaF "Version-$version" "$root/x/usr/bin/tarvo-client" || fail "the program's label is not of $version"

# The program the desktop file starts, from the package's own files.
exec_line=$(sed -n 's/^Exec=//p' "$root/x/usr/share/applications/tarvo-client.desktop")
PATH="$root/x/usr/bin:$PATH" XDG_CONFIG_DIRS="$root/x/etc/xdg" XDG_CONFIG_HOME="$root/nobody" QT_QPA_PLATFORM=offscreen \
  $exec_line &
client=$!
sleep 2
kill -0 "$client" || fail "the program of the desktop file did not stay up"
kill "$client"; wait "$client" 2>/dev/null || true

# dpkg into a scratch root: an edited configuration survives a reinstall, and a removal.
r="$root/dpkg"
mkdir -p "$r/var/lib/dpkg/info" "$r/var/lib/dpkg/updates" "$r/var/lib/dpkg/triggers" "$r/var/log"
touch "$r/var/lib/dpkg/status" "$r/var/lib/dpkg/available"
# The scratch root holds none of the libraries, so their absence is forced past (the test machine has them).
dpkg_root() {
  dpkg --root="$r" --log=/dev/null --force-depends --force-not-root --force-script-chrootless "$@" \
    </dev/null >"$root/dpkg.out" 2>&1 || { cat "$root/dpkg.out"; return 1; }
}
dpkg_root -i "$deb" || fail "dpkg could not install it"
conf="$r/etc/xdg/tarvo-client/ClientConfig.ini"
[ -f "$conf" ] && [ -x "$r/usr/bin/tarvo-client" ] || fail "dpkg did not install the program and its configuration"
printf '[Language]\nLang=0\n' > "$conf"
dpkg_root -i "$deb" || fail "dpkg could not reinstall it"
[ "$(cat "$conf")" = "$(printf '[Language]\nLang=0\n')" ] || fail "reinstalling overwrote the edited configuration"
dpkg_root -r tarvo-client || fail "dpkg could not remove it"
[ ! -e "$r/usr/bin/tarvo-client" ] && [ -f "$conf" ] || fail "removal took the configuration or left the program"

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" 2>&1 | grep -v 'root privileges' || true
  lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"
fi
echo "deb: 1 passed, 0 failed"
