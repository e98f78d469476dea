#!/usr/bin/env bash
# Builds what the Windows cross-build needs, once, into a cache outside the clone:
#   ${VELMARO_WINDOWS_DEPS:-$HOME/.cache/velmaro-windows}/prefix  (Qt, pugixml, GoogleTest, libsodium,
#   libxlsxwriter)
# Installs the missing Debian packages (MinGW, Wine, NSIS) and a deb-src entry first.
# Safe to run again: each finished part leaves a stamp file and is skipped later.
# Usage: build-windows-deps.sh [packages|qt|pugixml|gtest|sodium|xlsxwriter|all]   (default: all)
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DEPS="${VELMARO_WINDOWS_DEPS:-$HOME/.cache/velmaro-windows}"
PREFIX="$DEPS/prefix"
SRC="$DEPS/src"
LOGS="$DEPS/logs"
STAMPS="$DEPS/stamps"
TOOLCHAIN="$HERE/cmake/toolchain-mingw64.cmake"
JOBS="${VELMARO_WINDOWS_JOBS:-2}"
TRIPLET=x86_64-w64-mingw32
mkdir -p "$PREFIX" "$SRC" "$LOGS" "$STAMPS"

say() { echo "build-windows-deps: $*"; }

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi

install_packages() {
  local wanted=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
                wine wine64 nsis dpkg-dev qt6-translations-l10n xvfb xauth fonts-liberation2 autoconf automake libtool)
  local missing=() pkg
  for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  # apt-get source needs deb-src entries for the mirror and suites the deb entries use;
  # they go into a file of their own so the system's file stays untouched.
  local srcfile=/etc/apt/sources.list.d/velmaro-deb-src.sources
  local need_update=0
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    say "lege $srcfile an"
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      | "${SUDO[@]}" tee "$srcfile" >/dev/null
    need_update=1
  fi
  if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
    export DEBIAN_FRONTEND=noninteractive
    "${SUDO[@]}" apt-get update -qq
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    say "installiere ${missing[*]}"
    "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# Fetches a Debian source package into $SRC/<name> (once).
fetch_source() {
  local pkg="$1" dir="$SRC/$1"
  if [ ! -f "$dir/.fetched" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    say "hole Quellpaket $pkg"
    (cd "$dir" && apt-get source -qq "$pkg" >"$LOGS/source-$pkg.log" 2>&1)
    touch "$dir/.fetched"
  fi
}

build_qt() {
  [ -f "$STAMPS/qt" ] && { say "Qt ist schon gebaut ($PREFIX)"; return; }
  fetch_source qt6-base
  local qsrc
  qsrc="$(find "$SRC/qt6-base" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)"
  # Qt 6.4.2's Windows plug-in compiles its software-GL branch even with OpenGL switched
  # off and then misses QOpenGLStaticContext; guard it on the OpenGL feature.
  local win="$qsrc/src/plugins/platforms/windows/qwindowswindow.cpp"
  if ! grep -q '^#if QT_CONFIG(dynamicgl) && QT_CONFIG(opengl)$' "$win"; then
    sed -i '/^static inline bool isSoftwareGl()$/,/^}$/ s/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' "$win"
  fi
  local build="$DEPS/build-qt"
  mkdir -p "$build"
  say "konfiguriere Qt für Windows (Protokoll: $LOGS/qt-configure.log)"
  cmake -S "$qsrc" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_CROSSCOMPILING_EMULATOR= \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DFEATURE_pkg_config=OFF \
    -DFEATURE_schannel=ON -DFEATURE_openssl=OFF -DFEATURE_sql=OFF -DFEATURE_opengl=OFF \
    -DFEATURE_dynamicgl=OFF -DFEATURE_tabletevent=OFF -DFEATURE_dbus=OFF -DFEATURE_icu=OFF \
    -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF >"$LOGS/qt-configure.log" 2>&1
  say "baue Qt für Windows mit -j$JOBS (Protokoll: $LOGS/qt-build.log, etwa 40 Minuten)"
  cmake --build "$build" -j "$JOBS" >"$LOGS/qt-build.log" 2>&1
  cmake --install "$build" >"$LOGS/qt-install.log" 2>&1
  touch "$STAMPS/qt"
}

build_pugixml() {
  [ -f "$STAMPS/pugixml" ] && return
  fetch_source pugixml
  local psrc
  psrc="$(find "$SRC/pugixml" -maxdepth 1 -type d -name 'pugixml-*' | head -n1)"
  say "baue pugixml für Windows"
  cmake -S "$psrc" -B "$DEPS/build-pugixml" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF \
    -DPUGIXML_BUILD_TESTS=OFF >"$LOGS/pugixml.log" 2>&1
  cmake --build "$DEPS/build-pugixml" -j "$JOBS" >>"$LOGS/pugixml.log" 2>&1
  cmake --install "$DEPS/build-pugixml" >>"$LOGS/pugixml.log" 2>&1
  touch "$STAMPS/pugixml"
}

build_gtest() {
  [ -f "$STAMPS/gtest" ] && return
  say "baue GoogleTest für Windows"
  cmake -S /usr/src/googletest -B "$DEPS/build-gtest" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF \
    -Dgtest_disable_pthreads=OFF >"$LOGS/gtest.log" 2>&1
  cmake --build "$DEPS/build-gtest" -j "$JOBS" >>"$LOGS/gtest.log" 2>&1
  cmake --install "$DEPS/build-gtest" >>"$LOGS/gtest.log" 2>&1
  touch "$STAMPS/gtest"
}

build_sodium() {
  [ -f "$STAMPS/sodium" ] && return
  fetch_source libsodium
  local ssrc
  ssrc="$(find "$SRC/libsodium" -maxdepth 1 -type d -name 'libsodium-*' | head -n1)"
  say "baue libsodium für Windows"
  # Debian's source is a snapshot of the repository: configure is generated here.
  if [ ! -x "$ssrc/configure" ]; then
    (cd "$ssrc" && autoreconf -fi >"$LOGS/sodium-autoreconf.log" 2>&1)
  fi
  local build="$DEPS/build-sodium"
  rm -rf "$build" && mkdir -p "$build"
  (cd "$build" && "$ssrc/configure" --host=$TRIPLET --prefix="$PREFIX" --disable-shared \
      --enable-static --disable-dependency-tracking \
      CC=$TRIPLET-gcc-posix >"$LOGS/sodium.log" 2>&1 \
    && make -j "$JOBS" >>"$LOGS/sodium.log" 2>&1 && make install >>"$LOGS/sodium.log" 2>&1)
  touch "$STAMPS/sodium"
}

build_xlsxwriter() {
  [ -f "$STAMPS/xlsxwriter" ] && return
  fetch_source libxlsxwriter
  local xsrc
  xsrc="$(find "$SRC/libxlsxwriter" -maxdepth 1 -type d -name 'libxlsxwriter-*' | head -n1)"
  say "baue libxlsxwriter für Windows"
  # Static, with its own minizip and MinGW's zlib; numbers through its locale-independent dtoa.
  cmake -S "$xsrc" -B "$DEPS/build-xlsxwriter" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF \
    -DUSE_SYSTEM_MINIZIP=OFF -DUSE_DTOA_LIBRARY=ON -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
    -DZLIB_USE_STATIC_LIBS=ON >"$LOGS/xlsxwriter.log" 2>&1
  cmake --build "$DEPS/build-xlsxwriter" -j "$JOBS" >>"$LOGS/xlsxwriter.log" 2>&1
  cmake --install "$DEPS/build-xlsxwriter" >>"$LOGS/xlsxwriter.log" 2>&1
  touch "$STAMPS/xlsxwriter"
}

# >>> prebuilt
# A prebuilt archive of prefix/ and stamps/ (VELMARO_WINDOWS_PREBUILT, or else the nearest
# shared/windows-deps beside the clone or beside one of its parent folders, ../shared first)
# saves the Qt build when its MANIFEST names this recipe: the
# SHA-256 of this script without the lines from ">>> prebuilt" to "<<< prebuilt" (they only
# unpack, they build nothing) and of the toolchain file. Anything else builds from source.
# "build-windows-deps.sh pack DIR" writes such an archive and MANIFEST from a finished cache.
recipe_hashes() {
  echo "$(sed '/^# >>> prebuilt$/,/^# <<< prebuilt$/d' "${BASH_SOURCE[0]}" | sha256sum | cut -c1-16)" \
    "$(sha256sum "$TOOLCHAIN" | cut -c1-16)"
}
recipe_line() {
  local h
  read -r -a h < <(recipe_hashes)
  echo "Recipe: sha256 of scripts/build-windows-deps.sh begins ${h[0]}, of cmake/toolchain-mingw64.cmake ${h[1]}."
}
find_prebuilt() {
  local dir="$HERE"
  while [ "$dir" != / ]; do
    dir="$(dirname "$dir")"
    [ -f "$dir/shared/windows-deps/MANIFEST" ] && { echo "$dir/shared/windows-deps"; return; }
  done
  echo "$HERE/../shared/windows-deps"
}
PREBUILT="${VELMARO_WINDOWS_PREBUILT:-$(find_prebuilt)}"
use_prebuilt() {
  local archive="$PREBUILT/velmaro-windows-deps.tar.zst" manifest="$PREBUILT/MANIFEST"
  local parts=(qt pugixml gtest sodium xlsxwriter) part
  local missing=0
  for part in "${parts[@]}"; do [ -f "$STAMPS/$part" ] || missing=1; done
  [ $missing -eq 1 ] || return 0
  [ -f "$archive" ] && [ -f "$manifest" ] || return 1
  if ! grep -qxF "$(recipe_line)" "$manifest"; then
    say "$archive passt nicht zu diesem Rezept ($(recipe_line)); baue aus den Quellen"
    return 1
  fi
  if ! command -v zstd >/dev/null; then
    say "installiere zstd"
    DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq --no-install-recommends zstd \
      || { say "zstd fehlt; baue aus den Quellen"; return 1; }
  fi
  say "entpacke die vorgebauten Bibliotheken aus $archive"
  local unpack="$DEPS/unpack.$$"
  rm -rf "$unpack" && mkdir -p "$unpack"
  if ! zstd -dc "$archive" | tar -xf - -C "$unpack" || [ ! -d "$unpack/prefix" ]; then
    rm -rf "$unpack"
    say "das Archiv ist unlesbar; baue aus den Quellen"
    return 1
  fi
  # CMake and pkg-config files name the folder the archive was built in; they must name ours.
  local built
  built="$(sed -n 's/^Built in: //p' "$manifest")"
  built="${built:-/root/.cache/velmaro-windows}"
  if [ "$built" != "$DEPS" ]; then
    grep -rlIZF "$built" "$unpack" | xargs -0 -r sed -i "s|$built|$DEPS|g"
  fi
  rm -rf "$PREFIX" "$STAMPS"
  mv "$unpack/prefix" "$PREFIX" && mv "$unpack/stamps" "$STAMPS" && rm -rf "$unpack"
  recipe_line >"$STAMPS/recipe"
  say "vorgebaute Bibliotheken übernommen ($PREFIX)"
}
if [ "${1:-all}" = recipe ]; then
  recipe_line
  exit 0
fi
if [ "${1:-all}" = pack ]; then
  out="${2:?Aufruf: $0 pack ZIELORDNER}"
  mkdir -p "$out"
  tar -C "$DEPS" -cf - prefix stamps | zstd -q -19 -T0 -f -o "$out/velmaro-windows-deps.tar.zst"
  { echo "What: the prefix and stamps folders of $DEPS, as scripts/build-windows-deps.sh left them"
    echo "Built in: $DEPS"
    recipe_line
    echo "Unpack: make windows-deps (scripts/build-windows-deps.sh) takes it from this folder"; } >"$out/MANIFEST"
  say "Archiv und MANIFEST in $out"
  exit 0
fi
if [ "${1:-all}" = all ]; then
  install_packages
  use_prebuilt || true
  # A cache built from source records its recipe too, for "pack".
  trap '[ -f "$STAMPS/qt" ] && [ ! -f "$STAMPS/recipe" ] && recipe_line >"$STAMPS/recipe"' EXIT
fi
# <<< prebuilt
what="${1:-all}"
case "$what" in
  packages) install_packages ;;
  qt) install_packages; build_qt ;;
  pugixml) install_packages; build_pugixml ;;
  gtest) install_packages; build_gtest ;;
  sodium) install_packages; build_sodium ;;
  xlsxwriter) install_packages; build_xlsxwriter ;;
  all) install_packages; build_pugixml; build_gtest; build_sodium; build_xlsxwriter; build_qt ;;
  *) echo "Aufruf: $0 [packages|qt|pugixml|gtest|sodium|xlsxwriter|all]" >&2; exit 2 ;;
esac
say "fertig ($what), Präfix: $PREFIX"
