# Sourced by the test stages. Finds a tool by its versioned Debian name (the one
# scripts/install-deps.sh installs); when it is missing, the stage cannot do its work and fails
# with a message that names the tool and its package.
#   cxx=$(need_tool fuzz clang-14 clang++-14) || exit 1
need_tool() { # need_tool <stage> <package> <program>
  local stage=$1 package=$2 program=$3
  if ! command -v "$program"; then
    echo "$stage: $program is missing (Debian package $package; scripts/install-deps.sh installs it)." \
      "This stage cannot run without it." >&2
    return 1
  fi
}
