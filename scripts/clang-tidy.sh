#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) over every source file of src/, using the compile
# commands of a configured build folder (default: build). Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "clang-tidy.sh: $build/compile_commands.json fehlt; zuerst konfigurieren und bauen." >&2
  exit 1
fi
tidy=$(command -v clang-tidy || command -v clang-tidy-14 || true)
if [ -z "$tidy" ]; then
  echo "clang-tidy.sh: clang-tidy ist nicht installiert (scripts/install-deps.sh)." >&2
  exit 1
fi
# Windows-only units are not part of a Linux build.
find src -name '*.cpp' ! -name '*_windows.cpp' -print0 | sort -z \
  | xargs -0 -n 4 -P "$(nproc)" "$tidy" -p "$build" --quiet 2>/dev/null
echo "clang-tidy: keine Befunde."
