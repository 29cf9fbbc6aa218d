#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz/ (or $VANTELO_FUZZ_BUILD_DIR)
# and runs each one for a fixed time on its stored corpus (fuzz/corpus/<target>/) as a
# regression check. Any crash, sanitizer finding or broken invariant fails the run; the
# input that caused it is kept in build-fuzz/artifacts/.
#   scripts/fuzz.sh            30 s per target
#   scripts/fuzz.sh 600        ten minutes per target
#   scripts/fuzz.sh 600 fuzz_plist   one target only
# New inputs found on the way are kept in build-fuzz/corpus/<target>/ (not in the stored
# corpus); copy interesting ones into fuzz/corpus/<target>/ to keep them.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-30}
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(fuzz_progress fuzz_plist fuzz_catalogue fuzz_ffoptions)
BUILD_DIR=${VANTELO_FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${VANTELO_JOBS:-$(nproc)}

# libFuzzer comes with clang; the runtime libraries are those of libclang-rt-14-dev.
. scripts/tools.sh
CXX_BIN=$(need_tool fuzz clang-14 clang++-14) || exit 1

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$CXX_BIN" \
  -DVANTELO_FUZZ=ON >/dev/null
cmake --build "$BUILD_DIR" --target "${TARGETS[@]}" -j "$JOBS"

export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$BUILD_DIR/artifacts"
# One fuzzer a core: each runs on one thread for its fixed time, so the targets run side by side.
run_one() {
  local t=$1 work="$BUILD_DIR/corpus/$1" log="$BUILD_DIR/$1.log"
  mkdir -p "$work"
  "$BUILD_DIR/fuzz/$t" -max_total_time="$SECONDS_EACH" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$BUILD_DIR/artifacts/$t-" "$work" "fuzz/corpus/$t" >"$log" 2>&1
}
pids=()
for t in "${TARGETS[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do
    wait -n || true
  done
  echo "== $t: ${SECONDS_EACH} s"
  run_one "$t" &
  pids+=($!)
done
summary=()
status=0
for i in "${!TARGETS[@]}"; do
  t=${TARGETS[$i]}
  log="$BUILD_DIR/$t.log"
  if wait "${pids[$i]}"; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    summary+=("$t: ${execs:-?} executions in ${SECONDS_EACH} s")
  else
    status=1
    summary+=("$t: FAILED (see $log)")
    tail -n 60 "$log"
  fi
done
printf '%s\n' "${summary[@]}"
exit $status
