#!/usr/bin/env bash
# Builds Velmaro-Setup-<version>.exe with NSIS from the Windows cross-build and signs the
# programs, the uninstaller, the updater (VELMARO_UPDATER, when given) and the setup
# (scripts/windows-sign.sh; certificate and key in VELMARO_SIGN_CERT and VELMARO_SIGN_KEY).
#   scripts/windows-installer.sh [BUILD-FOLDER]   (default build-windows)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-build-windows}" && pwd)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
# A build with the test key (whose private half is public) makes no setup for users; only the
# installer test may ask for one.
if grep -q '^VELMARO_USE_TEST_UPDATE_KEY:BOOL=ON' "$build/CMakeCache.txt" \
  && [ "${VELMARO_TEST_SETUP:-}" != 1 ]; then
  echo "windows-installer: Dieser Build prüft Updates mit dem Testschlüssel; daraus wird kein" \
    "Setup gebaut. Bitte mit UPDATE_KEY=-DVELMARO_UPDATE_PUBLIC_KEY=/pfad/release.pem bauen." >&2
  exit 1
fi
bin="$build/bin"
stage="$build/installer/stage"
rm -rf "$build/installer" && mkdir -p "$stage"

# The test setup signs with a throw-away certificate made now, unless one is given (which
# then must be a test certificate as well).
sign="$HERE/scripts/windows-sign.sh"
if [ "${VELMARO_TEST_SETUP:-}" = 1 ] && [ -z "${VELMARO_SIGN_CERT:-}" ]; then
  read -r VELMARO_SIGN_CERT VELMARO_SIGN_KEY < <(bash "$sign" test-cert "$build/installer/test-signing")
  export VELMARO_SIGN_CERT VELMARO_SIGN_KEY
fi
bash "$sign" check "$build"

# What the installed program needs, and nothing of the tests.
cp "$bin/velmaro.exe" "$bin/velmaro-cli.exe" "$bin/qt.conf" "$stage/"
for dll in Qt6Core Qt6Gui Qt6Network Qt6Widgets Qt6PrintSupport \
           libstdc++-6 libgcc_s_seh-1 libwinpthread-1; do
  cp "$bin/$dll.dll" "$stage/"
done
mkdir -p "$stage/platforms" "$stage/styles" "$stage/tls" "$stage/imageformats" "$stage/translations"
cp "$bin/platforms/qwindows.dll" "$stage/platforms/"
cp "$bin"/styles/*.dll "$stage/styles/"
cp "$bin"/tls/*.dll "$stage/tls/"
cp "$bin"/imageformats/*.dll "$stage/imageformats/"
cp "$bin"/translations/*.qm "$stage/translations/"
cp "$HERE/packaging/options.xml" "$stage/"
cp "$build/packaging/icons/velmaro.ico" "$stage/"
# The handbook and the licence texts of the libraries the setup ships.
cp "$build/src/app/help/Handbuch.html" "$stage/"
cp -r "$build/src/app/help/Lizenzen" "$stage/"
bash "$sign" sign "$stage/velmaro.exe"
bash "$sign" sign "$stage/velmaro-cli.exe"
signed=("$stage/velmaro.exe" "$stage/velmaro-cli.exe")
# The updater is built apart and offered for download; a signed copy lands beside the setup
# (its update signature, tools/update-test-key/sign.sh, is made afterwards from this copy).
if [ -n "${VELMARO_UPDATER:-}" ]; then
  cp "$VELMARO_UPDATER" "$build/installer/velmaroupdate.exe"
  bash "$sign" sign "$build/installer/velmaroupdate.exe"
  signed+=("$build/installer/velmaroupdate.exe")
fi

# The uninstaller removes exactly these files and folders.
list="$build/installer/uninstall-files.nsh"
(cd "$stage" && find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|') >"$list"
(cd "$stage" && find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|') >>"$list"

out="$build/Velmaro-Setup-$version.exe"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DSTAGE_LIST="$list" -DOUTFILE="$out" \
  -DSIGN_COMMAND="bash \"$sign\" sign" "$HERE/packaging/windows/velmaro.nsi"
bash "$sign" sign "$out"
signed+=("$out")
for file in "${signed[@]}"; do
  bash "$sign" verify "$file"
done
echo "windows-installer: $out"
