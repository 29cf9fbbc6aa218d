#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Vantelo need.
# Safe to run again: apt-get only installs what is missing.
set -euo pipefail
PACKAGES=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins qt6-translations-l10n libgl-dev
  libqt6sql6-sqlite
  libavformat-dev libavcodec-dev libavfilter-dev libswresample-dev libswscale-dev libavutil-dev
  libpcre2-dev libpugixml-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 yt-dlp ffmpeg
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  dbus dbus-daemon python3-dbus python3-gi
  gpgv gnupg
  xdg-utils
  xvfb xauth imagemagick xdotool xclip
  time ccache
  clang-14 libclang-rt-14-dev llvm-14
  dpkg-dev lintian desktop-file-utils appstream librsvg2-bin strace procps
  chromium
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node and npm for the browser extension's test: Debian's, unless a node is there already.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The browser extension's test: puppeteer-core and web-ext at the versions of its package-lock,
# into tests/extension/node_modules (again only when the lock file has changed). Puppeteer's own
# browser is never downloaded: the test drives Debian's chromium.
ext=tests/extension
lock_sum=$(sha256sum "$ext/package-lock.json" | cut -d' ' -f1)
if [ "$(cat "$ext/node_modules/.lock-sum" 2>/dev/null)" != "$lock_sum" ]; then
  (cd "$ext" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  echo "$lock_sum" >"$ext/node_modules/.lock-sum"
fi
