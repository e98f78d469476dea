#!/usr/bin/env bash
# Runs every test program of the Windows cross-build under Wine, one after another, with Qt's
# offscreen platform. Exits non-zero when any test fails. A test that fails and then passes
# when run again on its own is FLAKY: it is named in its program's line, in the closing lines
# and in test-logs/flaky.txt. It does not fail the run unless VELMARO_FLAKY_FAILS=1 is set.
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
flaky=()
: >"$logs/flaky.txt"
# Each program gets at most 15 minutes; a hang is a failure, not a stuck CI.
# A failed test counts even when the program's exit code under Wine does not show it, and so
# does a crash: Wine's crash handler can end the program with status 0 before GoogleTest's
# closing summary, so only a program that printed that summary without failures passes.
run_passes() { # EXE LOG [GTEST-ARGS...]
  local exe="$1" log="$2"
  shift 2
  timeout -k 30 900 wine "$exe" --gtest_brief=1 "$@" >"$log" 2>&1 \
    && grep -q '^\[  PASSED  \]' "$log" && ! grep -q '^\[  FAILED  \]' "$log"
}
for exe in "$build"/bin/*_tests.exe; do
  name="$(basename "$exe" .exe)"
  start=$(date +%s)
  if run_passes "$exe" "$logs/$name.log"; then
    result=bestanden
  else
    # Under Wine on a busy machine a process start or a short time-out can miss once. The tests
    # that failed in a run that reached its summary run once more on their own; passing then
    # makes them FLAKY, not passed: the first log stays, and the lines below name them.
    # Crashes and hangs are not repeated.
    again="$(sed -nE 's/^\[  FAILED  \] ([A-Za-z0-9_/]+\.[A-Za-z0-9_/]+).*/\1/p' \
      "$logs/$name.log" | sort -u | paste -sd: -)"
    # Every repeated test must have run and passed: a filter that matched none proves nothing.
    count="$(printf '%s' "$again" | tr ':' '\n' | grep -c .)"
    if [ -n "$again" ] && grep -q '^\[  PASSED  \]' "$logs/$name.log" \
      && run_passes "$exe" "$logs/$name.wiederholt.log" --gtest_filter="$again" \
      && grep -qE "^\[  PASSED  \] $count tests?\." "$logs/$name.wiederholt.log"; then
      result="FLAKY: ${again//:/, } (fehlgeschlagen, bei Wiederholung bestanden;"
      result+=" Protokolle $name.log und $name.wiederholt.log)"
      for test in ${again//:/ }; do
        flaky+=("$name: $test")
        echo "$name: $test" >>"$logs/flaky.txt"
      done
      [ "${VELMARO_FLAKY_FAILS:-0}" = 1 ] && failed+=("$name")
    else
      result=FEHLGESCHLAGEN
      failed+=("$name")
    fi
  fi
  summary="$(grep -E '^\[  (PASSED|FAILED)  \]' "$logs/$name.log" | head -n 2 | tr '\n' ' ')"
  echo "windows-test: $name: $result ($(($(date +%s) - start)) s) $summary"
done
wineserver -k 2>/dev/null || true
# The flaky tests stand apart at the end, where a reader of the CI log looks first, with what
# failed the first time.
if [ ${#flaky[@]} -gt 0 ]; then
  echo "windows-test: FLAKY (fehlgeschlagen, bei Wiederholung bestanden): ${#flaky[@]} Test(s)"
  printf 'windows-test: FLAKY %s\n' "${flaky[@]}"
  for name in $(printf '%s\n' "${flaky[@]}" | sed 's/:.*//' | sort -u); do
    echo "windows-test: $name, erster Lauf:"
    grep -A4 -E 'Failure$' "$logs/$name.log" | head -n 30
  done
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "windows-test: fehlgeschlagen: ${failed[*]} (Protokolle in $logs)" >&2
  for name in "${failed[@]}"; do
    grep -E '^\[  FAILED  \]|Failure|error' "$logs/$name.log" | head -n 40 >&2
  done
  exit 1
fi
if [ ${#flaky[@]} -gt 0 ]; then
  echo "windows-test: alle Testprogramme bestanden, ${#flaky[@]} Test(s) erst bei Wiederholung (FLAKY, siehe oben)"
else
  echo "windows-test: alle Testprogramme bestanden"
fi
