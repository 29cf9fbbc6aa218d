#!/usr/bin/env bash
# The suite: builds the test programs and the libraries they use with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ (or $VANTELO_ASAN_BUILD_DIR) and runs every test
# there once. Any failing test and any finding (memory error, leak, undefined behaviour) fails
# the run. The plain build in build/ is kept for the program, its package and the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${VANTELO_ASAN_BUILD_DIR:-build-asan}
JOBS=${VANTELO_JOBS:-$(nproc)}
start=$(date +%s)

# -O1 and line tables only: the instrumented build compiles in a fraction of the time and its
# reports still name file and line. The test code itself is compiled without optimisation and
# with precompiled headers (tests/CMakeLists.txt).
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DVANTELO_SANITIZE=ON >/dev/null
cmake --build "$BUILD_DIR" --target vantelo_test_programs -j "$JOBS"
built=$(date +%s)
echo "Suite build: $((built - start)) s"

SUPP="$PWD/tests/sanitizers/lsan.supp"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$SUPP:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Most tests spend their time waiting on the downloader tool and on throttled local pages, so
# the suite runs two more tests at once than there are cores.
ctest --test-dir "$BUILD_DIR" --no-tests=error --output-on-failure -j "$((JOBS + 2))" --timeout 600

echo "Suite run: $(($(date +%s) - built)) s"
