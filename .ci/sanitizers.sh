#!/usr/bin/env bash
# CI: the whole test suite once more, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (gcc, -O1 with line tables, library assertions on). Any report ends the test that caused it
# with a failure; leaks are suppressed only for the system libraries named in .ci/lsan.supp.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build-asan}
SAN="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

# The same settings for test discovery during the build and for the runs.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/.ci/lsan.supp:print_suppressions=0"

# -O1, as the sanitizers' authors advise, and line tables only: reports keep file and line, and
# the build takes half the time of -O2 -g.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMARO_BUILD_BENCH=OFF \
  -DVELMARO_USE_TEST_UPDATE_KEY=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS="$SAN -D_GLIBCXX_ASSERTIONS -DQT_FORCE_ASSERTS" \
  -DCMAKE_EXE_LINKER_FLAGS="$SAN" -DCMAKE_SHARED_LINKER_FLAGS="$SAN"
cmake --build "$BUILD" -j "$(nproc)"

start=$SECONDS
(cd "$BUILD" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2)
echo "sanitizers: test suite passed under ASan and UBSan in $((SECONDS - start)) s"
