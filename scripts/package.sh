#!/usr/bin/env bash
# Builds the Debian package build/vantelo_<version>_<arch>.deb (or in $VANTELO_BUILD_DIR):
# configures the build folder when needed, builds the program and packs it with CPack.
# Needs dpkg-dev (dpkg-shlibdeps computes the library dependencies).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${VANTELO_BUILD_DIR:-build}
[ -f "$BUILD_DIR/CMakeCache.txt" ] || cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" --target Vantelo vantelo_bundle_resources
# A fresh configure writes CPackConfig.cmake; a build folder configured before packing existed
# gets it from this re-run.
[ -f "$BUILD_DIR/CPackConfig.cmake" ] || cmake "$BUILD_DIR" >/dev/null
(cd "$BUILD_DIR" && cpack -G DEB --config CPackConfig.cmake)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$BUILD_DIR/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
deb="$BUILD_DIR/vantelo_${version}_${arch}.deb"
[ -f "$deb" ] || { echo "package.sh: $deb was not made" >&2; exit 1; }
echo "$deb"
