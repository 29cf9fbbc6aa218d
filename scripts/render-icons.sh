#!/usr/bin/env bash
# Renders the application icon (resources/icons/com.orrindale.vantelo.svg) into the PNG sizes
# that are kept beside it: the window and the About box use them through the Qt resources, the
# package installs 48, 128 and 256 into the hicolor theme, the macOS bundle builds its .icns
# from them. Run it after changing the SVG and commit the PNGs with it (needs librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../resources/icons"
for size in 16 24 32 48 64 128 256 512; do
  rsvg-convert -w "$size" -h "$size" com.orrindale.vantelo.svg -o "com.orrindale.vantelo-$size.png"
done
