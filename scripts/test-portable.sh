#!/usr/bin/env bash
# Builds the process runner the way macOS builds it (POSIX calls only: fork and exec, pipe and
# fcntl, a polling wait for the child's end) in build-portable/ (or $VANTELO_PORTABLE_BUILD_DIR),
# and runs the runner's tests on it. Only the platform library and its tests are built.
# Also assembles the embedded tool's data file for ELF and Mach-O targets with clang.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${VANTELO_PORTABLE_BUILD_DIR:-build-portable}
. scripts/tools.sh
CLANGXX=$(need_tool test-portable clang-14 clang++-14) || exit 1
LLVM_NM=$(need_tool test-portable llvm-14 llvm-nm-14) || exit 1

# Line tables and light optimisation, as in the suite's build: the runner is checked, not timed.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DVANTELO_PORTABLE_POSIX=ON -DVANTELO_UNITY_BUILD=OFF >/dev/null
cmake --build "$BUILD_DIR" --target vantelo_platform platform_tests

# The portable runner calls nothing that only Linux has: it is built from the POSIX start,
# and no object of the library asks for a Linux call.
objects=$(ninja -C "$BUILD_DIR" -t targets all | sed -n "s|^\(.*/vantelo_platform\.dir/.*\.o\): .*|$BUILD_DIR/\1|p")
if ! grep -q '/process/start_posix\.cpp\.o$' <<<"$objects"; then
  echo "test-portable: the runner was not built from its POSIX start (process/start_posix.cpp)" >&2
  exit 1
fi
# shellcheck disable=SC2086 # one object per word
linux_only=$(nm -u $objects | grep -owE 'pipe2|eventfd|syscall|waitid|posix_spawn[a-z_]*' | sort -u || true)
if [ -n "$linux_only" ]; then
  echo "test-portable: the portable runner still calls: $linux_only" >&2
  exit 1
fi

# Each group of the runner's tests must be there (a pattern that selects nothing fails); the
# groups then run together, as most of their tests wait on children.
export QT_QPA_PLATFORM=offscreen
# The runner with a pipe to the child's standard input (the lookup worker's) takes the same path.
groups=(OutputText ProcessTest MonitoredTest Frames/WorkerRunner)
for group in "${groups[@]}"; do
  if ! ctest --test-dir "$BUILD_DIR" --no-tests=error -N -R "^platform_tests:$group\$" | grep -q '^Total Tests: 1'; then
    echo "test-portable: no tests of $group" >&2
    exit 1
  fi
done
pattern="^platform_tests:($(IFS='|'; echo "${groups[*]}"))\$"
ctest --test-dir "$BUILD_DIR" --no-tests=error --output-on-failure -j "$(($(nproc) + 2))" --timeout 300 -R "$pattern"

# The embedded tool's section directives for each object format: the bytes between the two
# names must be the file's bytes, for ELF and for Mach-O (32- and 64-bit Intel, ARM).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
payload=resources/profile.xml
size=$(stat -c %s "$payload")
sed "s|@TOOL_FILE@|$PWD/$payload|" tool/embedded_tool_data.cpp.in >"$work/data.cpp"
for target in x86_64-linux-gnu x86_64-apple-macos10.15 i386-apple-macos10.13 arm64-apple-macos11; do
  "$CLANGXX" -Wno-stdlibcxx-not-found -target "$target" -c "$work/data.cpp" -o "$work/data.o"
  begin=$("$LLVM_NM" "$work/data.o" | awk '$3 ~ /^_?vantelo_resource_1_begin$/ { print $1 }')
  end=$("$LLVM_NM" "$work/data.o" | awk '$3 ~ /^_?vantelo_resource_1_end$/ { print $1 }')
  if [ -z "$begin" ] || [ -z "$end" ] || [ $((16#$end - 16#$begin)) -ne "$size" ]; then
    echo "test-portable: embedded data for $target is wrong (begin '$begin', end '$end', want $size bytes)" >&2
    exit 1
  fi
  echo "embedded tool data for $target: $size bytes, ok"
done
