#!/usr/bin/env bash
# Measures the encoder component against the ffmpeg command line on a 60 s 1280x720
# H.264/AAC clip with the application's two example presets (audio: MP3, video: MPEG-4/AAC).
# Prints wall times, the ratio ours / ffmpeg and the peak memory of both.
# Usage: bench/encoder/compare.sh [build folder]   (default: build-enc, then build)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-}
if [ -z "$BUILD" ]; then
  if [ -x "$ROOT/build-enc/bench/encoder/ffconvert" ]; then BUILD="$ROOT/build-enc"; else BUILD="$ROOT/build"; fi
fi
FFCONVERT="$BUILD/bench/encoder/ffconvert"
[ -x "$FFCONVERT" ] || { echo "ffconvert not built: cmake --build $BUILD --target ffconvert" >&2; exit 1; }
[ -x /usr/bin/time ] || "$ROOT/scripts/install-deps.sh"
RUNS=${RUNS:-3}

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
SRC="$WORK/clip.mp4"
echo "Generating a 60 s 1280x720 H.264/AAC clip..."
ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 \
  -t 60 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k "$SRC"

PRESET_NAMES=(audio video)
PRESET_OPTS=(" -vn  -b:a 128k  -ac 2 -ar 44100 -c:a mp3"
             " -b:v 1500k  -c:v mpeg4 -s 640x480 -r 25 -b:a 128k  -ac 2 -ar 44100 -c:a aac -astrict experimental")
PRESET_EXT=(mp3 mp4)

# measure <label> <command...>: runs the command RUNS times, prints the best wall time and its peak memory
measure() {
  shift
  local best="" bestmem=""
  for _ in $(seq "$RUNS"); do
    /usr/bin/time -v -o "$WORK/time.txt" "$@" > /dev/null 2> "$WORK/err.txt" || { cat "$WORK/err.txt" >&2; exit 1; }
    local wall mem
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; print s}' "$WORK/time.txt")
    mem=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$WORK/time.txt")
    if [ -z "$best" ] || awk "BEGIN{exit !($wall < $best)}"; then best=$wall; bestmem=$mem; fi
  done
  echo "$best $bestmem"
}

printf "%-6s %10s %10s %7s %12s %12s\n" preset ours_s ffmpeg_s ratio ours_maxKB ffmpeg_maxKB
for i in 0 1; do
  opts=${PRESET_OPTS[$i]}
  ours=$(measure ours "$FFCONVERT" "$SRC" "$WORK/ours.${PRESET_EXT[$i]}" "$opts")
  # shellcheck disable=SC2086  # the option text is split on spaces, as the command line gets it
  ref=$(measure ffmpeg ffmpeg -nostdin -v error -y -i "$SRC" $opts "$WORK/ref.${PRESET_EXT[$i]}")
  read -r ow om <<< "$ours"
  read -r fw fm <<< "$ref"
  ratio=$(awk "BEGIN{printf \"%.3f\", $ow / $fw}")
  printf "%-6s %10s %10s %7s %12s %12s\n" "${PRESET_NAMES[$i]}" "$ow" "$fw" "$ratio" "$om" "$fm"
done
