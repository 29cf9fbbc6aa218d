#!/usr/bin/env bash
# Takes screenshots of the real window under Xvfb: three sample rows (one "Done", one mid-download,
# one "Waiting"), the open format menu, and the Preferences dialog on its Downloads tab. Writes
# build/screenshots/window.png, menu.png and preferences.png.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${VANTELO_BUILD_DIR:-build}
DEMO="$BUILD_DIR/demo/window_demo"
[ -x "$DEMO" ] || cmake --build "$BUILD_DIR" --target window_demo
OUT="$BUILD_DIR/screenshots"
mkdir -p "$OUT"
DISPLAY_NUM=${DISPLAY_NUM:-97}
Xvfb ":$DISPLAY_NUM" -screen 0 1280x800x24 >/dev/null 2>&1 &
XVFB=$!
trap 'kill $XVFB 2>/dev/null || true' EXIT
sleep 1
for mode in rows menu preferences; do
  DISPLAY=":$DISPLAY_NUM" "$DEMO" "$mode" &
  APP=$!
  sleep 3
  name=window
  [ "$mode" = rows ] || name=$mode
  DISPLAY=":$DISPLAY_NUM" import -window root "$OUT/$name.png"
  kill $APP 2>/dev/null || true
  wait $APP 2>/dev/null || true
done
echo "Screenshots in $OUT"
