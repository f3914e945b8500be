#!/usr/bin/env bash
# The Windows build, cross-compiled on Debian with mingw-w64 (install its tools first with
# scripts/setup.sh --windows).
#   scripts/windows.sh --sdk    builds, once per machine, the Windows SDK of the client's libraries
#                               from Debian's source packages of the versions the Linux build uses,
#                               into $XDG_CACHE_HOME/tarvo-client/win-sdk-<versions>; a library whose
#                               stamp is there is not built again. Prints the SDK's path last.
#                               GoogleTest (for the tests under Wine) and libpq (the PostgreSQL
#                               archive) come from the same sources as their Linux packages too.
#   scripts/windows.sh --sdk-check   builds the SDK if needed, then a program that uses each of its
#                               libraries once, in a folder named in Chinese, and runs it under Wine
#                               on Xvfb (a Wine prefix of its own beside the SDK's work folders).
#   scripts/windows.sh          the SDK if needed, then the client and the simulator cross-built in
#                               build-win/, laid out in build-win/dist/ (the programs, exactly the
#                               DLLs they import, Qt's plugins and translations, the sample
#                               ClientConfig.ini), the zip tarvo-client-<version>-win64.zip and the
#                               installer tarvo-client-<version>-setup.exe beside it.
#   scripts/windows.sh --install-check   installs that installer silently in a Wine prefix of its
#                               own, starts the installed client on Xvfb, uninstalls it, and checks
#                               that the program went and the configuration stayed.
#   scripts/windows.sh --screenshot [FILE]   the README's picture (docs/windows-wine.png): the
#                               client of dist/ under Wine on Xvfb with the page of the Linux
#                               simulator (build/devsim/tarvo-devsim) on 127.0.0.1 open.
#   scripts/windows.sh --test   the tests under Wine (scripts/windows/test.sh).
# Environment: JOBS (parallel jobs, default 8), TARVO_WIN_SDK_ROOT (the folder holding the SDKs).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-8}
triple=x86_64-w64-mingw32
toolchain="$repo/cmake/mingw-w64-x86_64.cmake"

die() { echo "windows.sh: $*" >&2; exit 1; }
log() { echo "windows.sh: $*" >&2; }

# The Debian source package and version behind an installed Linux package, so the Windows
# libraries are the very versions the Linux build links.
source_of() {
  local bin=$1 out
  out=$(dpkg-query -W -f='${source:Package} ${source:Version}' "$bin" 2>/dev/null) ||
    die "$bin is not installed (scripts/setup.sh --windows)"
  echo "$out"
}
# "1:2.1.5-2" -> "2.1.5-2": the epoch has no place in a folder name.
plain_version() { echo "${1#*:}"; }

# source package name -> version, from the Linux packages the build uses.
declare -A src_version
for bin in libqt6core6 qt6-translations-l10n libturbojpeg0-dev libxlsxwriter-dev libsqlite3-dev \
           libopencv-core-dev libgtest-dev libpq-dev libexpat1-dev; do
  read -r name version < <(source_of "$bin")
  src_version[$name]=$version
done
pq_source=$(dpkg-query -W -f='${source:Package}' libpq-dev)
for name in qt6-base qt6-translations libjpeg-turbo libxlsxwriter sqlite3 opencv googletest expat \
            "$pq_source"; do
  [ -n "${src_version[$name]:-}" ] || die "no installed package comes from the source $name"
done

sdk_name="win-sdk-qt$(plain_version "${src_version[qt6-base]}")"
sdk_name+="_jpeg$(plain_version "${src_version[libjpeg-turbo]}")"
sdk_name+="_xlsx$(plain_version "${src_version[libxlsxwriter]}")"
sdk_name+="_sqlite$(plain_version "${src_version[sqlite3]}")"
sdk_name+="_cv$(plain_version "${src_version[opencv]}")"
sdk_name+="_l10n$(plain_version "${src_version[qt6-translations]}")"
sdk_root=${TARVO_WIN_SDK_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvo-client}
sdk="$sdk_root/$sdk_name"
src_dir="$sdk_root/sources"
work_dir="$sdk_root/work/$sdk_name"
stamps="$sdk/stamps"

# The archive's source of that version, or, when a security update has replaced it there, the
# newest source of the same upstream release (Debian's patches on top, nothing else).
source_version() {
  local name=$1 version=$2 upstream v v_upstream best=
  upstream=$(plain_version "$version")
  upstream=${upstream%-*}
  while read -r v; do
    [ "$v" = "$version" ] && { echo "$version"; return; }
    v_upstream=$(plain_version "$v")
    [ "${v_upstream%-*}" = "$upstream" ] || continue
    if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
  done < <(apt-cache showsrc --only-source "$name" 2>/dev/null | sed -n 's/^Version: //p')
  [ -n "$best" ] || { echo "$version"; return; }
  log "$name: the archive no longer has the source of $version; $best is the same upstream release"
  echo "$best"
}

# Unpacks a source package (with Debian's patches applied) once; echoes its folder.
fetch_source() {
  local name=$1 version=${src_version[$1]} upstream dir
  upstream=$(plain_version "$version")
  upstream=${upstream%-*}
  dir="$src_dir/$name-$upstream"
  if [ ! -f "$dir/.tarvo-unpacked" ]; then
    mkdir -p "$src_dir"
    rm -rf "$dir"
    version=$(source_version "$name" "$version")
    log "fetching the source of $name $version"
    (cd "$src_dir" && apt-get source -q --only-source "$name=$version" >&2) ||
      die "apt-get source $name=$version failed (is there a deb-src entry? scripts/setup.sh --windows)"
    [ -d "$dir" ] || die "apt-get source left no $dir"
    touch "$dir/.tarvo-unpacked"
  fi
  echo "$dir"
}

# Runs build_<lib> unless its stamp is there; the stamp is written only when it succeeded. The
# stamp names the source version, so a library whose Linux package moved on is built again.
step() {
  local lib=$1 source=$2 stamp
  stamp="$stamps/${lib}_$(plain_version "${src_version[$source]}")"
  if [ -f "$stamp" ]; then
    log "$lib: already in the SDK"
    return
  fi
  log "$lib: building"
  local t0=$SECONDS
  # A failed build's folder is kept: the next run goes on from where it stopped.
  mkdir -p "$work_dir/$lib" "$stamps"
  "build_$lib"
  echo "built in $((SECONDS - t0)) s" > "$stamp"
  # Only a failed build is worth keeping; Qt's alone is a gigabyte.
  rm -rf "${work_dir:?}/$lib"
  log "$lib: done in $((SECONDS - t0)) s"
}

cmake_cross() {
  nice -n 10 cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTARVO_WIN_SDK="$sdk" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sdk" "$@"
}
build_install() {
  nice -n 10 cmake --build "$1" -j "$jobs"
  cmake --install "$1"
}

build_sqlite3() {
  local src b="$work_dir/sqlite3"
  src=$(fetch_source sqlite3)
  # The build runs its generators (lemon, mkkeywordhash) on this machine: BEXE empties their
  # .exe suffix. Qt's and other drivers read column metadata, so it is compiled in. libtool
  # cannot tell mingw's libz.dll.a for a library and would fall back to a static sqlite only.
  (cd "$b" && "$src/configure" --host=$triple --prefix="$sdk" --enable-shared --disable-static \
      --disable-tcl --disable-readline --enable-threadsafe config_TARGET_EXEEXT=.exe \
      lt_cv_deplibs_check_method=pass_all \
      CFLAGS="-O2 -DSQLITE_ENABLE_COLUMN_METADATA=1" >&2 &&
    nice -n 10 make -j "$jobs" BEXE= CROSS_BUILDING=yes >&2 &&
    make install BEXE= CROSS_BUILDING=yes >&2)
}

build_libjpeg_turbo() {
  local src b="$work_dir/libjpeg_turbo"
  src=$(fetch_source libjpeg-turbo)
  cmake_cross -S "$src" -B "$b" -DENABLE_SHARED=ON -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=ON \
    -DWITH_JAVA=OFF -DREQUIRE_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm
  build_install "$b"
}

build_libxlsxwriter() {
  local src b="$work_dir/libxlsxwriter"
  src=$(fetch_source libxlsxwriter)
  # Built with mingw, the library opens files with the narrow fopen, in the ANSI code page, and a
  # workbook in a folder named in Chinese cannot be made: its Windows path (UTF-8 names turned to
  # UTF-16, minizip's Win32 file functions) is what MSVC builds get, and mingw gets it too here.
  if [ ! -f "$src/.tarvo-win32-files" ]; then
    sed -i '/^#ifdef __MINGW32__$/,/^#endif/{/^#undef _WIN32$/d}' "$src/src/utility.c" "$src/src/packager.c"
    sed -i '/^if(NOT USE_SYSTEM_MINIZIP)$/,/^endif()$/s/if(MSVC)/if(WIN32)/' "$src/CMakeLists.txt"
    ! grep -q '#undef _WIN32' "$src/src/utility.c" "$src/src/packager.c" ||
      die "libxlsxwriter: the mingw file-name change no longer applies"
    touch "$src/.tarvo-win32-files"
  fi
  # zlib from Debian's libz-mingw-w64-dev in the mingw sysroot; minizip and tmpfileplus bundled.
  cmake_cross -S "$src" -B "$b" -DBUILD_SHARED_LIBS=ON -DUSE_SYSTEM_MINIZIP=OFF \
    -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
  build_install "$b"
}

build_opencv() {
  local src b="$work_dir/opencv"
  src=$(fetch_source opencv)
  # core and imgproc only; nothing that reaches for video, GUI or vendor libraries. The install
  # layout is the plain bin/lib one, not OpenCV's x64/mingw/ tree.
  cmake_cross -S "$src" -B "$b" -DBUILD_SHARED_LIBS=ON -DBUILD_LIST=core,imgproc \
    -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_opencv_apps=OFF \
    -DBUILD_DOCS=OFF -DBUILD_JAVA=OFF -DBUILD_opencv_python3=OFF -DBUILD_opencv_python2=OFF \
    -DWITH_IPP=OFF -DWITH_ITT=OFF -DWITH_OPENCL=OFF -DWITH_FFMPEG=OFF -DWITH_GSTREAMER=OFF \
    -DWITH_MSMF=OFF -DWITH_DSHOW=OFF -DWITH_EIGEN=OFF -DWITH_LAPACK=OFF -DWITH_PROTOBUF=OFF \
    -DWITH_ADE=OFF -DWITH_QUIRC=OFF -DWITH_OPENEXR=OFF -DWITH_JPEG=OFF -DWITH_PNG=OFF \
    -DWITH_TIFF=OFF -DWITH_WEBP=OFF -DWITH_JASPER=OFF -DWITH_OPENJPEG=OFF -DWITH_VTK=OFF \
    -DWITH_1394=OFF -DWITH_CUDA=OFF -DWITH_QT=OFF -DWITH_GTK=OFF -DWITH_WIN32UI=OFF \
    -DBUILD_ZLIB=OFF -DOPENCV_GENERATE_PKGCONFIG=OFF -DINSTALL_CREATE_DISTRIB=OFF \
    -DOPENCV_BIN_INSTALL_PATH=bin -DOPENCV_LIB_INSTALL_PATH=lib \
    -DOPENCV_LIB_ARCHIVE_INSTALL_PATH=lib -DOPENCV_3P_LIB_INSTALL_PATH=lib/opencv4/3rdparty \
    -DOPENCV_CONFIG_INSTALL_PATH=lib/cmake/opencv4 -DOPENCV_INCLUDE_INSTALL_PATH=include/opencv4 \
    -DOPENCV_OTHER_INSTALL_PATH=share/opencv4 -DOPENCV_LICENSES_INSTALL_PATH=share/licenses/opencv4
  build_install "$b"
}

build_qtbase() {
  local src b="$work_dir/qtbase"
  src=$(fetch_source qt6-base)
  # The tools that run during the build (moc, rcc, uic, syncqt) are the installed Debian Qt of
  # the same version. Debian's source has no wintab, hence no tablet events. No OpenGL, D-Bus or
  # Vulkan (dynamicgl too: with OpenGL off it is still on and the Windows platform plugin does
  # not compile), and Qt SQL is left out (the archive opens SQLite itself); the image and font
  # libraries are Qt's bundled ones so the SDK needs no more sources.
  cmake_cross -S "$src" -B "$b" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_vulkan=OFF \
    -DFEATURE_sql=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
  build_install "$b"
}

build_qttranslations() {
  local src ts qm out="$sdk/translations"
  src=$(fetch_source qt6-translations)
  # The .qm files are the same on every platform; Debian's Linux lrelease makes them from the
  # source's .ts, the languages of qtbase only (qt_*.qm is the catalogue that loads qtbase_*.qm).
  mkdir -p "$out"
  for ts in "$src"/translations/qtbase_*.ts; do
    qm="$out/$(basename "${ts%.ts}").qm"
    /usr/lib/qt6/bin/lrelease -silent "$ts" -qm "$qm" >&2
  done
  [ -n "$(ls "$out"/qtbase_*.qm 2>/dev/null)" ] || die "qt6-translations gave no qtbase catalogue"
}

build_googletest() {
  local src b="$work_dir/googletest"
  src=$(fetch_source googletest)
  # Static, so a test program under Wine finds no extra DLL to look for.
  cmake_cross -S "$src" -B "$b" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  build_install "$b"
}

build_expat() {
  local src b="$work_dir/expat"
  src=$(fetch_source expat)
  # The workbook import's XML parser, the library alone. Debian builds it with autotools, whose
  # config header defines XML_DTD as 1, and with -DXML_GE=1; its security patches test both with
  # "== 1", which CMake's empty definition of XML_DTD cannot pass.
  if [ ! -f "$src/.tarvo-config-ones" ]; then
    sed -i 's/^#cmakedefine \(XML_DTD\|XML_NS\)$/#cmakedefine \1 1/' "$src/expat/expat_config.h.cmake"
    grep -q '^#cmakedefine XML_DTD 1$' "$src/expat/expat_config.h.cmake" ||
      die "expat: the XML_DTD change no longer applies"
    touch "$src/.tarvo-config-ones"
  fi
  CFLAGS="-O2 -DXML_GE=1" cmake_cross -S "$src/expat" -B "$b" -DEXPAT_SHARED_LIBS=ON -DEXPAT_BUILD_TOOLS=OFF \
    -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF \
    -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_BUILD_PKGCONFIG=ON
  build_install "$b"
}

build_libpq() {
  local src b="$work_dir/libpq"
  src=$(fetch_source "$pq_source")
  # The client library only: no server, no SSL (the archive's server is on loopback), no readline,
  # ICU or zlib. Its headers come from src/include, the DLL and import library from libpq.
  (cd "$b" && "$src/configure" --host=$triple --prefix="$sdk" --without-readline --without-icu \
      --without-zlib --without-openssl --without-llvm --without-gssapi --without-ldap >&2 &&
    nice -n 10 make -j "$jobs" -C src/interfaces/libpq >&2 &&
    make -C src/include install >&2 && make -C src/interfaces/libpq install >&2)
}

build_sdk() {
  command -v $triple-g++-posix >/dev/null || die "no mingw-w64 compiler (scripts/setup.sh --windows)"
  mkdir -p "$sdk"
  log "SDK: $sdk"
  step qtbase qt6-base
  step sqlite3 sqlite3
  step libjpeg_turbo libjpeg-turbo
  step libxlsxwriter libxlsxwriter
  step opencv opencv
  step qttranslations qt6-translations
  step googletest googletest
  step libpq "$pq_source"
  # Later than the others, so its absence from the SDK's name keeps an SDK built before it.
  step expat expat
  echo "$sdk"
}

# Where Wine finds the DLLs a cross-built program imports: the SDK's and mingw's runtime.
wine_path() {
  local gcc_dir sys_dir
  gcc_dir=$(dirname "$($triple-g++-posix -print-file-name=libstdc++-6.dll)")
  sys_dir=$(dirname "$(readlink -f "$($triple-g++-posix -print-file-name=libwinpthread-1.dll)")")
  echo "Z:$sdk/bin;Z:$gcc_dir;Z:$sys_dir"
}

# Makes the prefix in $WINEPREFIX on Wine's first start, which takes a while. Wine's desktop
# process stays bound to the display it was started with (none here): it is ended before a run on
# Xvfb, or no window could be made.
wine_ready() {
  timeout 600 wine cmd /c exit >/dev/null 2>&1 || die "Wine did not start"
  wineserver -k 2>/dev/null || true
  wineserver -w
}

sdk_check() {
  build_sdk >/dev/null
  local b="$work_dir/sdk-check" pq major minor
  pq=$(plain_version "${src_version[$pq_source]}")
  major=${pq%%.*}
  minor=${pq#*.}
  minor=${minor%%[-.+]*}
  # Configured afresh each time: a cached pkg-config answer would hide a library built anew.
  rm -rf "$b"
  cmake_cross -S "$repo/scripts/windows/sdk-check" -B "$b" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DOpenCV_DIR="$sdk/lib/cmake/opencv4" \
    -DTARVO_PQ_VERSION=$((major * 10000 + minor)) >&2
  nice -n 10 cmake --build "$b" -j "$jobs" >&2
  export WINEPREFIX="$work_dir/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  WINEPATH=$(wine_path)
  export WINEPATH QT_PLUGIN_PATH="Z:$sdk/plugins"
  wine_ready
  local rc=0
  timeout 300 xvfb-run -a wine "$b/sdk_check.exe" || rc=$?
  wineserver -k 2>/dev/null || true
  [ "$rc" -eq 0 ] || die "the SDK check failed ($rc)"
  log "SDK check passed: $sdk"
}

build_dir="$repo/build-win"
dist="$build_dir/dist"
version=$(sed -n 's/^project(tarvo_client VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
[ -n "$version" ] || die "no version in project() of CMakeLists.txt"
zip_file="$build_dir/tarvo-client-$version-win64.zip"
setup_file="$build_dir/tarvo-client-$version-setup.exe"
objdump=$triple-objdump

build_programs() {
  nice -n 10 cmake -G Ninja -S "$repo" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DTARVO_WIN_SDK="$sdk" -DCMAKE_BUILD_TYPE=Release -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DTARVO_BUILD_TESTS=OFF \
    -DTARVO_BUILD_BENCH=OFF -DTARVO_WERROR=ON >&2
  nice -n 10 cmake --build "$build_dir" -j "$jobs" --target tarvo-client tarvo-devsim >&2
}

# The DLLs a program or library imports, one name a line, as its import table spells them.
imports_of() { "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'; }
lower() { tr '[:upper:]' '[:lower:]'; }

# A DLL that Windows itself has: mingw carries an import library for it (kernel32, ws2_32, ...),
# or it is one of the API sets Windows resolves on its own.
is_system_dll() {
  local n
  n=$(echo "${1%.[dD][lL][lL]}" | lower)
  [ -f "/usr/$triple/lib/lib$n.a" ] || [[ $n == api-ms-win-* || $n == ext-ms-* ]]
}

# Where a DLL that is not Windows' own comes from: the SDK, the compiler's runtime, the sysroot.
find_dll() {
  local gcc_dir dir f
  gcc_dir=$(dirname "$($triple-g++-posix -print-file-name=libstdc++-6.dll)")
  for dir in "$sdk/bin" "$gcc_dir" "/usr/$triple/lib"; do
    f=$(find "$dir" -maxdepth 1 -iname "$1" -print -quit)
    [ -n "$f" ] && { echo "$f"; return; }
  done
  return 1
}

# Qt's plugins the client loads (the platform and the Windows style) and libpq, which the
# archive loads only when a PostgreSQL archive is opened: none of them is in an import table.
plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll)
loaded_at_run_time=(libpq.dll)

# Copies in every DLL the files in dist/ import, and what those import in turn.
copy_imports() {
  local queue=("$@") f dll src
  while [ ${#queue[@]} -gt 0 ]; do
    f=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r dll; do
      is_system_dll "$dll" && continue
      [ -n "$(find "$dist" -maxdepth 1 -iname "$dll" -print -quit)" ] && continue
      src=$(find_dll "$dll") || die "$(basename "$f") imports $dll, which is neither Windows' nor in the SDK"
      cp "$src" "$dist/"
      queue+=("$dist/$(basename "$src")")
    done < <(imports_of "$f")
  done
}

# dist/ holds exactly what its programs need: every DLL imported by a file in it is Windows' own
# or beside the programs, and every DLL beside the programs is imported or loaded at run time.
check_dist() {
  local f dll bad=0
  declare -A wanted=()
  for dll in "${loaded_at_run_time[@]}"; do wanted[$(echo "$dll" | lower)]=1; done
  while IFS= read -r -d '' f; do
    while read -r dll; do
      is_system_dll "$dll" && continue
      wanted[$(echo "$dll" | lower)]=1
      if [ -z "$(find "$dist" -maxdepth 1 -iname "$dll" -print -quit)" ]; then
        echo "windows.sh: ${f#"$dist"/} imports $dll, which dist/ lacks" >&2
        bad=1
      fi
    done < <(imports_of "$f")
  done < <(find "$dist" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
  while IFS= read -r -d '' f; do
    dll=$(basename "$f" | lower)
    if [ -z "${wanted[$dll]:-}" ]; then
      echo "windows.sh: dist/$(basename "$f") is imported by nothing" >&2
      bad=1
    fi
  done < <(find "$dist" -maxdepth 1 -type f -iname '*.dll' -print0)
  for f in "${plugins[@]}"; do
    [ -f "$dist/plugins/$f" ] || { echo "windows.sh: dist/plugins/$f is missing" >&2; bad=1; }
  done
  [ "$bad" -eq 0 ] || die "dist/ does not match its programs' imports"
  # The resources: both programs' version, the client's icon, and no console for the client.
  # (Read whole: grep -q ending a pipe early would fail it under pipefail.)
  for f in tarvo-client tarvo-devsim; do
    [[ $(wrestool -l --type=16 "$dist/$f.exe") == *type=version* ]] || die "$f.exe has no version resource"
  done
  [[ $(wrestool -l --type=14 "$dist/tarvo-client.exe") == *type=group_icon* ]] || die "tarvo-client.exe has no icon"
  [[ $("$objdump" -p "$dist/tarvo-client.exe") == *$'\nSubsystem'*'(Windows GUI)'* ]] ||
    die "tarvo-client.exe is not a window program"
}

# The sample configuration with the Windows places in its comments.
windows_sample() {
  local src="$repo/packaging/ClientConfig.ini"
  grep -q '^;   ~/.config/tarvo-client/ClientConfig.ini' "$src" &&
    grep -q '^; Empty: \$XDG_DATA_HOME/tarvo-client/records.sqlite' "$src" ||
    die "packaging/ClientConfig.ini: its places lines changed; mend windows_sample"
  sed -e 's|^;   ClientConfig.ini beside the tarvo-client executable,|;   ClientConfig.ini beside tarvo-client.exe (this file),|' \
      -e 's|^;   ~/.config/tarvo-client/ClientConfig.ini (\$XDG_CONFIG_HOME), the user.s own,|;   %APPDATA%\\tarvo-client\\ClientConfig.ini, the user'"'"'s own.|' \
      -e '/^;   \/etc\/xdg\/tarvo-client\/ClientConfig.ini/d' \
      -e 's|^; Empty: \$XDG_DATA_HOME/tarvo-client/records.sqlite. Or sqlite:/path/to/file.sqlite|; Empty: %LOCALAPPDATA%\\tarvo-client\\records.sqlite. Or sqlite:C:/path/to/file.sqlite|' \
      -e 's|(the password goes in ~/.pgpass or PGPASSFILE, never here)|(the password goes in %APPDATA%\\postgresql\\pgpass.conf or PGPASSFILE, never here)|' \
      "$src" | sed 's/$/\r/'
}

lay_out_dist() {
  local f t0=$SECONDS
  rm -rf "$dist"
  mkdir -p "$dist/plugins" "$dist/translations"
  cp "$build_dir/app/tarvo-client.exe" "$build_dir/devsim/tarvo-devsim.exe" "$dist/"
  for f in "${plugins[@]}"; do
    mkdir -p "$dist/plugins/$(dirname "$f")"
    cp "$sdk/plugins/$f" "$dist/plugins/$f"
  done
  for f in "${loaded_at_run_time[@]}"; do cp "$(find_dll "$f")" "$dist/"; done
  copy_imports "$dist"/*.exe "$dist"/*.dll "${plugins[@]/#/$dist/plugins/}"
  # The programs and the SDK's libraries keep no debugging symbols in the package.
  find "$dist" -type f \( -iname '*.exe' -o -iname '*.dll' \) -exec $triple-strip --strip-unneeded {} +
  # Qt's own texts in the client's languages (English is Qt's own: it has no catalogue).
  for f in es zh_CN; do cp "$sdk/translations/qtbase_$f.qm" "$dist/translations/"; done
  # Qt looks for its plugins and translations under the folder of the programs.
  printf '[Paths]\r\nPrefix=.\r\nPlugins=plugins\r\nTranslations=translations\r\n' > "$dist/qt.conf"
  windows_sample > "$dist/ClientConfig.ini"
  check_dist
  log "dist/: $(find "$dist" -type f | wc -l) files, $(du -sh "$dist" | cut -f1) ($((SECONDS - t0)) s)"
}

make_zip() {
  local top="tarvo-client-$version" stage="$build_dir/zip"
  rm -rf "$stage" "$zip_file"
  mkdir -p "$stage"
  cp -a "$dist" "$stage/$top"
  (cd "$stage" && zip -q -r -X -9 "$zip_file" "$top")
  rm -rf "$stage"
  log "zip: $zip_file ($(du -h "$zip_file" | cut -f1))"
}

# NSIS lists of what the installer puts in and the uninstaller takes out, made from dist/. The
# sample configuration is in neither: the script installs it only where none is, and keeps it.
nsis_lists() {
  local files="$build_dir/nsis-files.nsh" unfiles="$build_dir/nsis-unfiles.nsh" rel win f
  : > "$files"
  : > "$unfiles"
  while IFS= read -r rel; do
    win=${rel//\//\\}
    echo "SetOutPath \"\$INSTDIR${win:+\\$win}\"" >> "$files"
    while IFS= read -r f; do
      [ -z "$rel" ] && [ "$f" = ClientConfig.ini ] && continue
      echo "File \"$dist${rel:+/$rel}/$f\"" >> "$files"
      echo "Delete \"\$INSTDIR${win:+\\$win}\\$f\"" >> "$unfiles"
    done < <(find "$dist${rel:+/$rel}" -maxdepth 1 -type f -printf '%f\n' | sort)
  done < <(cd "$dist" && find . -type d -printf '%P\n' | sort)
  # The folders go deepest first, each only when it is empty.
  while IFS= read -r rel; do
    echo "RMDir \"\$INSTDIR\\${rel//\//\\}\"" >> "$unfiles"
  done < <(cd "$dist" && find . -mindepth 1 -type d -printf '%P\n' | sort -r)
}

make_installer() {
  nsis_lists
  rm -f "$setup_file"
  makensis -V2 -NOCD -DVERSION="$version" -DDIST="$dist" -DOUTFILE="$setup_file" \
    -DICON="$build_dir/app/icons/tarvo-client.ico" -DFILES="$build_dir/nsis-files.nsh" \
    -DUNFILES="$build_dir/nsis-unfiles.nsh" "$repo/packaging/windows/tarvo-client.nsi" >&2
  log "installer: $setup_file ($(du -h "$setup_file" | cut -f1))"
}

# An X server of its own for the runs under Wine; its process id in xvfb_pid.
start_xvfb() {
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  local i
  for i in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && return
    sleep 0.1
  done
  die "Xvfb did not start on $DISPLAY"
}

# Waits (up to $2 seconds) until the command $1 succeeds.
wait_for() {
  local cmd=$1 limit=$2 t0=$SECONDS
  until eval "$cmd"; do
    [ $((SECONDS - t0)) -lt "$limit" ] || return 1
    sleep 0.5
  done
}

install_check() {
  [ -f "$setup_file" ] || die "no $setup_file: run scripts/windows.sh first"
  command -v xdotool >/dev/null || die "no xdotool (scripts/setup.sh --tests)"
  local prefix="$build_dir/wine-install" inst menu appdata reg pid
  rm -rf "$prefix"
  # The installed program finds everything it needs beside itself: no WINEPATH, no plugin path.
  # Wine's menu builder would copy the Start-menu entry into this machine's own menus.
  unset WINEPATH QT_PLUGIN_PATH
  export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
  wine_ready
  start_xvfb
  trap 'wineserver -k 2>/dev/null || true; kill "$xvfb_pid" 2>/dev/null || true' EXIT
  inst="$prefix/drive_c/Program Files/Tarvo Client"
  menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tarvo Client"
  appdata="$prefix/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/tarvo-client"
  reg='Uninstall\\\\tarvo-client\]'

  log "install-check: installing $(basename "$setup_file") silently"
  timeout 300 wine "$setup_file" /S || die "the installer failed ($?)"
  wineserver -w
  local f
  while IFS= read -r f; do
    [ -f "$inst/$f" ] || die "install-check: $f was not installed"
  done < <(cd "$dist" && find . -type f -printf '%P\n')
  [ -f "$inst/uninstall.exe" ] || die "install-check: no uninstaller"
  [ -f "$menu/Tarvo Client.lnk" ] || die "install-check: no Start-menu entry"
  [ -f "$menu/Uninstall Tarvo Client.lnk" ] || die "install-check: no Start-menu entry for the uninstaller"
  grep -q "$reg" "$prefix/system.reg" || die "install-check: no entry in Programs and Features"

  # The installed client starts and shows its window, in English from the user's configuration.
  mkdir -p "$appdata"
  printf '[Language]\r\nLang=2\r\n' > "$appdata/ClientConfig.ini"
  wine "C:\\Program Files\\Tarvo Client\\tarvo-client.exe" "${wine_qt_args[@]}" >/dev/null 2>&1 &
  pid=$!
  wait_for 'xdotool search --onlyvisible --name "^Tarvo Client$" >/dev/null 2>&1' 180 ||
    die "install-check: the installed client showed no window"
  kill -0 "$pid" 2>/dev/null || die "install-check: the installed client ended at once"
  log "install-check: the installed client shows its window"
  wineserver -k 2>/dev/null || true
  wait "$pid" 2>/dev/null || true

  # The operator edits the configuration beside the program; uninstalling keeps it and that of
  # the user, and takes out everything else.
  printf '; edited by the operator\r\n' >> "$inst/ClientConfig.ini"
  log "install-check: uninstalling silently"
  timeout 300 wine "C:\\Program Files\\Tarvo Client\\uninstall.exe" /S || die "the uninstaller failed ($?)"
  # The uninstaller runs on from a copy of itself, which the wait covers.
  wait_for '[ ! -e "$inst/uninstall.exe" ]' 120 || die "install-check: the uninstaller did not finish"
  wineserver -w
  local left
  left=$(cd "$inst" && find . -mindepth 1 -printf '%P\n' | sort | tr '\n' ' ')
  [ "$left" = "ClientConfig.ini " ] || die "install-check: left after uninstall: $left"
  grep -q '^; edited by the operator' "$inst/ClientConfig.ini" || die "install-check: the edited configuration changed"
  [ -f "$appdata/ClientConfig.ini" ] || die "install-check: the user's configuration went"
  [ ! -e "$menu" ] || die "install-check: the Start-menu entries stayed"
  ! grep -q "$reg" "$prefix/system.reg" || die "install-check: the Programs and Features entry stayed"

  # Installed again, the edited configuration is the one kept.
  timeout 300 wine "$setup_file" /S || die "the second install failed ($?)"
  wineserver -w
  [ -f "$inst/tarvo-client.exe" ] || die "install-check: the second install put no program"
  grep -q '^; edited by the operator' "$inst/ClientConfig.ini" ||
    die "install-check: the second install overwrote the edited configuration"
  wineserver -k 2>/dev/null || true
  log "install-check passed: installs, starts, uninstalls keeping the configuration, installs again over it"
}

# Wine's own GDI font path leaves the text of line edits unpainted; Qt's FreeType engine draws
# it. Only runs under Wine take this option: Windows' own GDI draws them.
wine_qt_args=(-platform windows:fontengine=freetype)

# The README's picture: the client of dist/ under Wine on Xvfb, in English, with the page of the
# Linux simulator (build/devsim/tarvo-devsim) on 127.0.0.1 open and its pictures in.
screenshot() {
  local out=${1:-$repo/docs/windows-wine.png} sim="$repo/build/devsim/tarvo-devsim"
  [ -x "$sim" ] || die "no $sim: build the Linux simulator first (scripts/build.sh default tarvo-devsim)"
  [ -f "$dist/tarvo-client.exe" ] || die "no dist/: run scripts/windows.sh first"
  local prefix="$build_dir/wine-shot" port state="$build_dir/shot-sim.state" win pid
  rm -rf "$prefix"
  unset WINEPATH QT_PLUGIN_PATH
  export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
  wine_ready
  start_xvfb
  port=$(shuf -i 20000-40000 -n 1)
  rm -f "$state"
  "$sim" --device "127.0.0.1:$port" --state-file "$state" >/dev/null 2>&1 &
  sim_pid=$!  # not local: the exit trap ends it
  trap 'wineserver -k 2>/dev/null || true; kill "$sim_pid" "$xvfb_pid" 2>/dev/null || true' EXIT
  local appdata="$prefix/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/tarvo-client"
  mkdir -p "$appdata"
  printf '[Language]\r\nLang=2\r\n' > "$appdata/ClientConfig.ini"
  wine "$dist/tarvo-client.exe" "${wine_qt_args[@]}" --connect "127.0.0.1:$port" >/dev/null 2>&1 &
  pid=$!
  wait_for 'win=$(xdotool search --onlyvisible --name "^Tarvo Client$" 2>/dev/null | head -1); [ -n "$win" ]' 180 ||
    die "screenshot: the client showed no window"
  # Both auxiliary pictures have come ten times, some seconds after both channels' first
  # pictures were asked for: the page is connected and every picture drawn.
  wait_for "[ \"\$(sed -n 's/^device 0 code 24 count //p' '$state')\" -ge 10 ] 2>/dev/null &&
            [ \"\$(sed -n 's/^device 0 code 25 count //p' '$state')\" -ge 10 ] 2>/dev/null" 120 ||
    die "screenshot: no pictures came from the simulator"
  import -window "$win" "$build_dir/shot.png"
  convert "$build_dir/shot.png" -resize 70% -colors 64 -strip "PNG8:$out"
  kill -0 "$pid" 2>/dev/null || die "screenshot: the client ended"
  log "screenshot: $out ($(identify -format '%wx%h' "$out"), $(du -h "$out" | cut -f1))"
}

build_all() {
  local t0=$SECONDS
  build_sdk >/dev/null
  build_programs
  lay_out_dist
  make_zip
  make_installer
  log "built in $((SECONDS - t0)) s"
}

case "${1:-}" in
  "") build_all ;;
  --sdk) build_sdk ;;
  --sdk-check) sdk_check ;;
  --install-check) install_check ;;
  --screenshot) shift; screenshot "$@" ;;
  --test) shift; exec bash "$repo/scripts/windows/test.sh" "$@" ;;
  *) echo "usage: scripts/windows.sh [--sdk|--sdk-check|--install-check|--screenshot [FILE]|--test]" >&2
     exit 2 ;;
esac
