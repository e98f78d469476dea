#!/usr/bin/env bash
# Runs every test program of the Windows cross-build under Wine, one after another, with Qt's
# offscreen platform. Exits non-zero when any test fails.
#   scripts/windows-test.sh [BUILD-FOLDER]   (default build-windows)
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-build-windows}" && pwd)"
bash "$HERE/scripts/windows-prefix.sh" "$build/wineprefix" || exit 1
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all QT_QPA_PLATFORM=offscreen
# Wine takes the Windows time zone from TZ: Central European time, as the local-time tests
# expect of the system (under Wine a zone given in TZ inside the program gets no summer time).
export TZ=Europe/Berlin
logs="$build/test-logs"
mkdir -p "$logs"
failed=()
for exe in "$build"/bin/*_tests.exe; do
  name="$(basename "$exe" .exe)"
  start=$(date +%s)
  # Each program gets at most 15 minutes; a hang is a failure, not a stuck CI.
  # A failed test counts even when the program's exit code under Wine does not show it, and so
  # does a crash: Wine's crash handler can end the program with status 0 before GoogleTest's
  # closing summary, so only a program that printed that summary without failures passes.
  if timeout -k 30 900 wine "$exe" --gtest_brief=1 >"$logs/$name.log" 2>&1 \
    && grep -q '^\[  PASSED  \]' "$logs/$name.log" \
    && ! grep -q '^\[  FAILED  \]' "$logs/$name.log"; then
    result=bestanden
  else
    result=FEHLGESCHLAGEN
    failed+=("$name")
  fi
  summary="$(grep -E '^\[  (PASSED|FAILED)  \]' "$logs/$name.log" | head -n 2 | tr '\n' ' ')"
  echo "windows-test: $name: $result ($(($(date +%s) - start)) s) $summary"
done
wineserver -k 2>/dev/null || true
if [ ${#failed[@]} -gt 0 ]; then
  echo "windows-test: fehlgeschlagen: ${failed[*]} (Protokolle in $logs)" >&2
  for name in "${failed[@]}"; do
    grep -E '^\[  FAILED  \]|Failure|error' "$logs/$name.log" | head -n 40 >&2
  done
  exit 1
fi
echo "windows-test: alle Testprogramme bestanden"
