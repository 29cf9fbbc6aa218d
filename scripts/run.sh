#!/usr/bin/env bash
# Installs what is missing, builds and starts Vantelo.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
exec "${VANTELO_BUILD_DIR:-build}/Vantelo.app/Contents/MacOS/Vantelo"
