#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) over every source file of src/, using the compile
# commands of a configured build folder (default: build). Fails on any finding.
#   scripts/clang-tidy.sh --config   checks only that .clang-tidy reads and that every check it
#                                    names exists in this clang-tidy (seconds, before any build)
set -euo pipefail
cd "$(dirname "$0")/.."
tidy=$(command -v clang-tidy || command -v clang-tidy-14 || true)
if [ -z "$tidy" ]; then
  echo "clang-tidy.sh: clang-tidy ist nicht installiert (scripts/install-deps.sh)." >&2
  exit 1
fi
if [ "${1:-}" = --config ]; then
  # An unknown or misspelt check is silently never run; a broken file falls back to defaults.
  errors=$("$tidy" --dump-config 2>&1 >/dev/null || echo "clang-tidy --dump-config scheiterte")
  if [ -n "$errors" ]; then
    echo "clang-tidy.sh: .clang-tidy ist fehlerhaft: $errors" >&2
    exit 1
  fi
  enabled=$("$tidy" --list-checks | sed -n 's/^ \{4\}\([a-z0-9.-]*\)$/\1/p')
  wanted=$(sed -n '/^Checks:/,/^[A-Za-z]/s/^ *\([a-z][a-z0-9.-]*\),\?$/\1/p' .clang-tidy)
  status=0
  for check in $wanted; do
    if ! grep -qxF "$check" <<<"$enabled"; then
      echo "clang-tidy.sh: .clang-tidy nennt '$check', das clang-tidy nicht kennt" >&2
      status=1
    fi
  done
  if [ -z "$wanted" ] || [ "$(wc -l <<<"$enabled")" -ne "$(wc -w <<<"$wanted")" ]; then
    echo "clang-tidy.sh: eingeschaltet sind nicht genau die Prüfungen aus .clang-tidy:" $enabled >&2
    status=1
  fi
  [ $status -eq 0 ] && echo "clang-tidy: .clang-tidy nennt $(wc -w <<<"$wanted") bekannte Prüfungen."
  exit $status
fi
build=${1:-build}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "clang-tidy.sh: $build/compile_commands.json fehlt; zuerst konfigurieren und bauen." >&2
  exit 1
fi
# Windows-only units are not part of a Linux build.
find src -name '*.cpp' ! -name '*_windows.cpp' -print0 | sort -z \
  | xargs -0 -n 4 -P "$(nproc)" "$tidy" -p "$build" --quiet 2>/dev/null
echo "clang-tidy: keine Befunde."
