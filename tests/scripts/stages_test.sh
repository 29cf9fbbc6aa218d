#!/usr/bin/env bash
# A stage of the test command that cannot run must fail and say why, never pass in silence.
# Each case runs one stage script with a PATH that lacks one tool it needs and expects a
# non-zero exit and a message that names the tool. Usage: stages_test.sh <source folder>
set -uo pipefail
src=$1
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
# Just enough for the scripts to reach their tool checks.
for tool in bash dirname nproc cat; do
  ln -s "$(command -v "$tool")" "$bin/$tool"
done
fake_tool() { printf '#!/bin/sh\nexit 0\n' >"$bin/$1" && chmod +x "$bin/$1"; }

failures=0
expect_refusal() { # expect_refusal <script> <missing tool> <tools present...>
  local script=$1 missing=$2
  shift 2
  rm -f "$bin"/clang++-14 "$bin"/llvm-nm-14
  for t in "$@"; do fake_tool "$t"; done
  local out status
  out=$(PATH="$bin" "$bin/bash" "$src/scripts/$script" 2>&1)
  status=$?
  if [ "$status" -eq 0 ] || ! grep -q "$missing is missing" <<<"$out"; then
    echo "FAIL: $script without $missing: exit $status, output: $out"
    failures=$((failures + 1))
  else
    echo "ok: $script without $missing fails: $(head -n 1 <<<"$out")"
  fi
}

expect_refusal fuzz.sh clang++-14
expect_refusal test-portable.sh clang++-14 llvm-nm-14
expect_refusal test-portable.sh llvm-nm-14 clang++-14

# A ctest call that selects no test passes unless it is told otherwise.
while IFS= read -r line; do
  if ! grep -q -- '--no-tests=error' <<<"$line"; then
    echo "FAIL: a ctest call that would pass with no test: $line"
    failures=$((failures + 1))
  fi
done < <(grep -h '^[^#]*\bctest ' "$src"/scripts/*.sh)

exit "$failures"
