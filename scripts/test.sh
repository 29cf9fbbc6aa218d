#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (headless):
#   1. the program, the benchmarks and the demos: the plain build in build/
#   2. the suite (CTest), built with AddressSanitizer and UndefinedBehaviorSanitizer in
#      build-asan/ and run there once: every test, any finding fails it
#   3. the Debian package from build/: built, validated, unpacked and started once
#   4. the runner on its portable POSIX path (the path macOS takes), in build-portable/
#   5. each fuzzer for 15 s on its stored corpus, in build-fuzz/
#   6. the browser extension: linted with web-ext, and driven in headless chromium
# Stages 3 to 6 run side by side.
# Any failure stops the run with a non-zero status. Each stage prints its own time.
set -euo pipefail
cd "$(dirname "$0")/.."
# The tests run the downloader tool (a python3 program) hundreds of times: with Debian's python3,
# which the package depends on, rather than a version manager's shim that may stand before it on
# PATH and costs several times the start of the interpreter itself.
export PATH="/usr/bin:$PATH"
start=$(date +%s)
last=$start
stage() {
  local now
  now=$(date +%s)
  [ "$now" -eq "$start" ] || echo "== stage took $((now - last)) s"
  last=$now
  echo "== $1 ($((now - start)) s so far)"
}

stage "dependencies"
./scripts/install-deps.sh
stage "build (program, benchmarks, demos)"
./scripts/build.sh Vantelo vantelo_bundle_resources vantelo_bench_programs
stage "suite (under AddressSanitizer and UndefinedBehaviorSanitizer)"
./scripts/test-sanitizers.sh
# The last four stages share nothing: they run side by side, each into its own log, which is
# printed whole once it ends, with its own time.
stage "package, portable runner, fuzzers and browser extension, side by side"
logs=$(mktemp -d)
names=(package portable fuzzers extension)
commands=("./scripts/check-package.sh" "./scripts/test-portable.sh" "./scripts/fuzz.sh 15" "./scripts/test-extension.sh")
pids=()
for i in "${!names[@]}"; do
  (
    began=$(date +%s)
    status=0
    ${commands[$i]} >"$logs/${names[$i]}.log" 2>&1 || status=$?
    echo "== ${names[$i]} took $(($(date +%s) - began)) s (status $status)" >>"$logs/${names[$i]}.log"
    exit "$status"
  ) &
  pids+=($!)
done
failed=()
for i in "${!names[@]}"; do
  status=0
  wait "${pids[$i]}" || status=$?
  cat "$logs/${names[$i]}.log"
  [ "$status" -eq 0 ] || failed+=("${names[$i]}")
done
rm -rf "$logs"
if [ ${#failed[@]} -gt 0 ]; then
  echo "== failed: ${failed[*]}" >&2
  exit 1
fi
stage "all passed"
