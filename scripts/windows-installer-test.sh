#!/usr/bin/env bash
# Installs Velmaro-Setup-<version>.exe silently under Wine in a fresh prefix, checks files,
# start-menu entry and .vrq registration, starts the installed program with a sample file,
# then uninstalls and checks that everything but the user's data is gone.
#   scripts/windows-installer-test.sh [BUILD-FOLDER]   (default build-windows)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-build-windows}" && pwd)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
setup="$build/Velmaro-Setup-$version.exe"
export WINEPREFIX="$build/wineprefix-setup" WINEDEBUG=-all
rm -rf "$WINEPREFIX"
bash "$HERE/scripts/windows-prefix.sh" "$WINEPREFIX"

fail() { echo "windows-installer-test: $*" >&2; exit 1; }
winpath() { wine cmd /c echo "$1" 2>/dev/null | tr -d '\r'; }
unixpath() { winepath -u "$1" 2>/dev/null; }
regvalue() { wine reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p'; }

wine "$setup" /S
wineserver -w
dir="$(unixpath "$(winpath '%LOCALAPPDATA%')\\Programs\\Velmaro")"
for f in velmaro.exe velmaro-cli.exe Qt6Core.dll qt.conf platforms/qwindows.dll \
         tls/qschannelbackend.dll translations/qtbase_de.qm options.xml Uninstall.exe; do
  [ -f "$dir/$f" ] || fail "nach der Installation fehlt $f"
done
# What the setup installed carries the signature made for it, the uninstaller too.
ca="${VELMARO_SIGN_CA:-${VELMARO_SIGN_CERT:-$build/installer/test-signing/velmaro-test-signing.crt}}"
for f in velmaro.exe velmaro-cli.exe Uninstall.exe; do
  VELMARO_SIGN_CA="$ca" bash "$HERE/scripts/windows-sign.sh" verify "$dir/$f"
done
for f in Handbuch.html Lizenzen/Qt.txt Lizenzen/pugixml.txt Lizenzen/libxlsxwriter.txt \
         Lizenzen/libsodium.txt Lizenzen/zlib.txt; do
  [ -s "$dir/$f" ] || fail "nach der Installation fehlt $f"
done
menu="$(unixpath "$(winpath '%APPDATA%')\\Microsoft\\Windows\\Start Menu\\Programs\\Velmaro")"
[ -f "$menu/Velmaro.lnk" ] || fail "Startmenü-Eintrag fehlt ($menu)"
installed="$(winpath '%LOCALAPPDATA%')\\Programs\\Velmaro\\velmaro.exe"
[ "$(regvalue 'HKCU\Software\Classes\.vrq')" = "Velmaro-Datei" ] || fail ".vrq nicht angemeldet"
command="$(regvalue 'HKCU\Software\Classes\Velmaro-Datei\shell\open\command')"
[ "$command" = "\"$installed\" \"%1\"" ] || fail "Öffnen-Befehl falsch: $command"

# The installed program with a sample file: still running after 15 s means it started and
# loaded the file (a refusal to start ends it at once).
if [ "${VELMARO_SKIP_START:-0}" != 1 ]; then
  sample="$WINEPREFIX/drive_c/beispiel.vrq"
  "$HERE/${VELMARO_LINUX_BUILD:-build}/tools/samplegen/velmaro-samplegen" "$sample" 50
  status=0
  QT_QPA_PLATFORM=offscreen timeout 15 wine "$dir/velmaro.exe" 'C:\beispiel.vrq' || status=$?
  wineserver -k || true
  [ "$status" -eq 124 ] || fail "das installierte Programm endete mit Status $status"
  data="$(unixpath "$(winpath '%ProgramData%')\\Velmaro")"
  [ -f "$data/options.xml" ] || fail "keine options.xml im Datenordner $data"
fi

wine "$dir/Uninstall.exe" /S
wineserver -w
sleep 2
wineserver -w
[ ! -e "$dir" ] || fail "nach der Deinstallation bleibt $dir: $(ls -A "$dir")"
[ ! -e "$menu" ] || fail "nach der Deinstallation bleibt das Startmenü $menu"
wine reg query 'HKCU\Software\Classes\.vrq' >/dev/null 2>&1 && fail ".vrq bleibt angemeldet"
if [ "${VELMARO_SKIP_START:-0}" != 1 ]; then
  [ -f "$data/options.xml" ] || fail "die Deinstallation hat die Optionen des Benutzers gelöscht"
fi
wineserver -k || true
echo "windows-installer-test: Installation, Start und Deinstallation in Ordnung"
