#!/usr/bin/env bash
# Builds the fuzz targets (clang, ASan, UBSan) and runs every seed input and every committed
# corpus file once. A finding fails the run; no fuzzing happens here, so it takes seconds.
#   fuzz/replay.sh            build in build-fuzz and replay
#   BUILD=dir fuzz/replay.sh  another build folder
# To fuzz one target for real afterwards (one core each; an hour per target):
#   cd build-fuzz/fuzz && mkdir -p work/declarationfile artifacts/declarationfile && \
#   nice -n 10 ./fuzz_declarationfile work/declarationfile seeds/declarationfile \
#       ../../fuzz/corpus/declarationfile -dict=../../fuzz/dict/declarationfile.dict \
#       -max_total_time=3600 -timeout=20 -rss_limit_mb=4096 \
#       -artifact_prefix=artifacts/declarationfile/ 2>declarationfile.log
# Leave out -jobs/-workers: they log to fuzz-0.log in the current folder, which two targets
# started side by side would share. ASan's quarantine of freed memory lets the resident size
# of a fast target grow towards 2 GB within the hour (56 MB with quarantine_size_mb=0), hence
# 4 GB. The options target saves with fsync: with TMPDIR=/dev/shm it runs at 2,250 instead of
# 700 inputs a second and keeps its core busy.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build-fuzz}
TARGETS=(declarationfile soapanswer optionsfile keystring)

CC=${CC:-clang-14} CXX=${CXX:-clang++-14} cmake -S . -B "$BUILD" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMARO_BUILD_FUZZ=ON -DVELMARO_BUILD_GUI=OFF \
  -DVELMARO_BUILD_TESTS=OFF -DVELMARO_BUILD_BENCH=OFF -DVELMARO_USE_TEST_UPDATE_KEY=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target fuzz_seeds "${TARGETS[@]/#/fuzz_}"

# libFuzzer stores inputs that add coverage in its first folder: give it a scratch one, so
# neither the committed corpus nor the seeds change.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in "${TARGETS[@]}"; do
  dirs=("$BUILD/fuzz/seeds/$target")
  if [ -d "fuzz/corpus/$target" ]; then
    dirs+=("fuzz/corpus/$target")
  fi
  mkdir -p "$scratch/$target"
  echo "replay: $target"
  start=$SECONDS
  "$BUILD/fuzz/fuzz_$target" -runs=0 -timeout=20 -rss_limit_mb=2048 \
    "$scratch/$target" "${dirs[@]}" 2>"$scratch/$target.log" || {
    cat "$scratch/$target.log" >&2
    echo "replay: $target failed" >&2
    exit 1
  }
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$scratch/$target.log" | tail -1 || true
  echo "replay: $target ok in $((SECONDS - start)) s"
done
