# Sourced by the install tests: checks an installed tree (PREFIX: the folder holding bin/ and share/,
# XDG: the system configuration folder).
check_installed() {
  local prefix="$1" xdg="$2" f size
  for f in bin/tarvo-client bin/tarvo-devsim share/tarvo-client/ClientConfig.ini \
           share/applications/tarvo-client.desktop share/metainfo/tarvo-client.metainfo.xml \
           share/icons/hicolor/scalable/apps/tarvo-client.svg share/man/man1/tarvo-client.1.gz \
           share/man/man1/tarvo-devsim.1.gz share/doc/tarvo-client/copyright share/doc/tarvo-client/changelog.gz; do
    [ -f "$prefix/$f" ] || fail "missing $f"
  done
  [ -f "$xdg/tarvo-client/ClientConfig.ini" ] || fail "missing the system configuration in $xdg"
  [ -e "$prefix/bin/ClientConfig.ini" ] && fail "a configuration beside the installed executable would hide the user's"
  # Recording needs no module and no codec library: the client writes its AVI over libjpeg-turbo.
  ldd "$prefix/bin/tarvo-client" | grep -E 'videoio|avcodec|avformat|gstreamer' && fail "the client maps a video library"
  # grep reads all of ldd's list: -q would stop at the match, and pipefail would then see ldd's broken pipe.
  ldd "$prefix/bin/tarvo-client" | grep turbojpeg >/dev/null || fail "the client does not link libjpeg-turbo"
  desktop-file-validate "$prefix/share/applications/tarvo-client.desktop" || fail "desktop file"
  appstreamcli validate --no-net "$prefix/share/metainfo/tarvo-client.metainfo.xml" >/dev/null || fail "metainfo"
  # Each size is what its folder says, made from the SVG, and the scalable one is well-formed SVG.
  for size in 16 22 24 32 48 64 128 256; do
    f="$prefix/share/icons/hicolor/${size}x${size}/apps/tarvo-client.png"
    [ "$(identify -format '%wx%h' "$f" 2>/dev/null)" = "${size}x${size}" ] || fail "icon ${size}x${size}"
  done
  /usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg")' \
    "$prefix/share/icons/hicolor/scalable/apps/tarvo-client.svg" || fail "scalable icon is not SVG"
  # Both manual pages format without a warning and name their program.
  for f in tarvo-client tarvo-devsim; do
    local warn
    warn=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$f.1.gz" 2>&1 >/dev/null)
    [ -z "$warn" ] || fail "man page $f: $warn"
    MANWIDTH=80 man -l "$prefix/share/man/man1/$f.1.gz" 2>/dev/null | grep -q "^NAME" || fail "man page $f has no NAME"
  done
  # The sample and the system file have every section the README names, with every key commented out.
  for f in "$prefix/share/tarvo-client/ClientConfig.ini" "$xdg/tarvo-client/ClientConfig.ini"; do
    for section in Language Network Engineer Video; do
      grep -q "^\[$section\]" "$f" || fail "$f lacks [$section]"
    done
    grep -qv '^[;[]' "$f" && fail "$f sets a value: the defaults would not apply"
  done
  # Told where to look for the user's and the system's files, it names the installed system file.
  XDG_CONFIG_HOME="$prefix/nobody" XDG_CONFIG_DIRS="$xdg" "$prefix/bin/tarvo-client" --help \
    | grep -qF "$xdg/tarvo-client/ClientConfig.ini" || fail "--help does not name the system configuration"
  return 0
}
