#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (headless):
#   1. the suite (CTest) on the normal build in build/
#   2. the Debian package: built, validated, unpacked and started once
#   3. the runner on its portable POSIX path (the path macOS takes), in build-portable/
#   4. the suite's programs under AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/
#   5. each fuzzer for 30 s on its stored corpus, in build-fuzz/
# Any failure stops the run with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
stage() { echo "== $1 ($(( $(date +%s) - start )) s so far)"; }

stage "dependencies"
./scripts/install-deps.sh
stage "build"
./scripts/build.sh
stage "suite"
export QT_QPA_PLATFORM=offscreen
# Most tests wait on the downloader tool or on throttled local pages: two more than the cores run at once.
ctest --test-dir "${VANTELO_BUILD_DIR:-build}" --no-tests=error --output-on-failure -j "$(( $(nproc) + 2 ))" --timeout 300
stage "package"
./scripts/check-package.sh
stage "portable runner"
./scripts/test-portable.sh
stage "sanitizers"
./scripts/test-sanitizers.sh
stage "fuzzers"
./scripts/fuzz.sh 15
stage "all passed"
