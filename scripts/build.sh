#!/usr/bin/env bash
# Configures and builds Vantelo into build/ (or $VANTELO_BUILD_DIR): everything, or only the
# targets named as arguments (the test command builds the program and the benchmarks here and
# the test programs in its instrumented build folder).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${VANTELO_BUILD_DIR:-build}
# Optimised, with line tables (a backtrace still names file and line), which compile faster than
# full debug information.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
if [ $# -gt 0 ]; then
  cmake --build "$BUILD_DIR" -j "$(nproc)" --target "$@"
else
  cmake --build "$BUILD_DIR" -j "$(nproc)"
fi
