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
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
