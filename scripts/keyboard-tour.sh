#!/usr/bin/env bash
# Drives the real program under Xvfb from the keyboard alone through a paste, a download and a
# conversion, against a video page served on 127.0.0.1, and takes a screenshot after each step.
# Usage: scripts/keyboard-tour.sh [output folder]   (default build/screenshots/keyboard)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${VANTELO_BUILD_DIR:-build}
APP="$BUILD_DIR/Vantelo.app/Contents/MacOS/Vantelo"
[ -x "$APP" ] || cmake --build "$BUILD_DIR" --target Vantelo
OUT=$(realpath -m "${1:-$BUILD_DIR/screenshots/keyboard}")
mkdir -p "$OUT"
WORK=$(mktemp -d)
DISPLAY_NUM=${DISPLAY_NUM:-96}
export DISPLAY=":$DISPLAY_NUM"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# A video page: 4 s of test picture and tone, and a page the tool's generic reader understands.
mkdir -p "$WORK/site" "$WORK/home/Documents"
ffmpeg -loglevel error -f lavfi -i testsrc=size=640x360:rate=25 -f lavfi -i sine=frequency=440 -t 4 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$WORK/site/tour.mp4"
ffmpeg -loglevel error -f lavfi -i testsrc=size=320x180 -frames:v 1 "$WORK/site/tour.jpg"
python3 tests/support/local_server.py "$WORK/site" >"$WORK/port" &
PIDS+=($!)
for _ in $(seq 1 50); do [ -s "$WORK/port" ] && break; sleep 0.1; done
PORT=$(head -n 1 "$WORK/port")
cat >"$WORK/site/tour.html" <<HTML
<html><head><title>Keyboard Tour</title>
<meta property="og:title" content="Keyboard Tour">
<meta property="og:image" content="http://127.0.0.1:$PORT/tour.jpg">
<meta property="og:video" content="http://127.0.0.1:$PORT/tour.mp4">
</head><body></body></html>
HTML

Xvfb "$DISPLAY" -screen 0 1280x800x24 >/dev/null 2>&1 &
PIDS+=($!)
sleep 1
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$WORK/home" "$APP" >"$WORK/app.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 1 100); do WIN=$(xdotool search --onlyvisible --name '^Vantelo$' 2>/dev/null | head -n 1) && [ -n "$WIN" ] && break; sleep 0.2; done
sleep 1
xdotool windowfocus --sync "$WIN" || xdotool windowfocus "$WIN"
sleep 1
shot() { import -window root "$OUT/$1.png"; echo "$OUT/$1.png"; }
key() { xdotool key --clearmodifiers "$@"; sleep 0.4; }

shot 1-empty
# Paste URL: the page's address on the clipboard, then Ctrl+V.
printf 'http://127.0.0.1:%s/tour.html' "$PORT" | xclip -selection clipboard
key ctrl+v
sleep 6
shot 2-pasted
# Convert to: Tab three times from Paste URL (which has the focus at start) to the check box,
# Space ticks it; Tab to the format button,
# Space opens the menu, Down to "Audio", Right into it, Enter takes its first preset.
key Tab Tab Tab
key space
shot 3-convert-ticked
key Tab
key space
shot 4-format-menu
key Down Down Right
key Return
shot 5-convert-chosen
# Download: Ctrl+D; the row downloads, then converts.
key ctrl+d
for _ in $(seq 1 120); do
  ls "$WORK/home/Documents/Vantelo" 2>/dev/null | grep -q '_(new)' && break
  sleep 0.5
done
sleep 2
shot 6-done
# The list from the keyboard: Shift+Tab back to the list, whose current row shows the focus mark.
key shift+Tab shift+Tab
shot 7-list-focused
# The application menu lists the commands with their shortcuts (opened with the mouse: the
# screenshot shows what the keys are).
read -r WX WY < <(xdotool getwindowgeometry "$WIN" | awk '/Position/ {split($2, p, ","); print p[1], p[2]}')
xdotool mousemove $((WX + 37)) $((WY + 9)) click 1 2>/dev/null || true
sleep 0.5
shot 8-application-menu
ls -l "$WORK/home/Documents/Vantelo"
