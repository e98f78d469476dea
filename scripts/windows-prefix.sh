#!/usr/bin/env bash
# Prepares a Wine prefix for the Windows build: created once, with the Liberation fonts in
# its Fonts folder and put in for Arial and Tahoma (Wine has neither), so that text widths
# resemble Windows. Wine's font replacements make the families appear under the Windows names
# (Qt lists fonts by enumeration, which ignores FontSubstitutes); the substitutes serve GDI.
#   scripts/windows-prefix.sh PREFIX
set -euo pipefail
# Wine accepts only an absolute prefix path.
prefix="$(realpath -m "$1")"
export WINEPREFIX="$prefix" WINEDEBUG=-all
# The stamp names the version of this preparation: an older prefix is prepared again.
stamp="$prefix/.velmaro-ready-3"
[ -f "$stamp" ] && exit 0
mkdir -p "$prefix"
# Without a display Wine must not try to open one; the tests use Qt's offscreen platform.
wineboot -i >/dev/null 2>&1 || true
wineserver -w
# Wine links the user's Documents, Desktop, Downloads, ... to the Unix home folder. Tests never
# write to the real home, and like on Linux they run without a documents folder: the links go.
for link in "$prefix"/drive_c/users/*/*; do
  if [ -L "$link" ]; then rm -f "$link"; fi
done
fonts="$prefix/drive_c/windows/Fonts"
mkdir -p "$fonts"
for f in /usr/share/fonts/truetype/liberation2/*.ttf /usr/share/fonts/truetype/liberation/*.ttf; do
  [ -f "$f" ] && cp -n "$f" "$fonts/"
done
key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
for family in Arial Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI"; do
  wine reg add "$key" /v "$family" /t REG_SZ /d "Liberation Sans" /f >/dev/null 2>&1
done
wine reg add "$key" /v "Courier New" /t REG_SZ /d "Liberation Mono" /f >/dev/null 2>&1
replacements='HKCU\Software\Wine\Fonts\Replacements'
for family in Arial Tahoma "Segoe UI" "Microsoft Sans Serif" "MS Shell Dlg" "MS Shell Dlg 2"; do
  wine reg add "$replacements" /v "$family" /t REG_SZ /d "Liberation Sans" /f >/dev/null 2>&1
done
wine reg add "$replacements" /v "Courier New" /t REG_SZ /d "Liberation Mono" /f >/dev/null 2>&1
wineserver -w
touch "$stamp"
