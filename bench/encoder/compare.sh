#!/usr/bin/env bash
# Measures the encoder component against the ffmpeg command line on a 60 s 1280x720
# H.264/AAC clip with the application's two standard presets (audio: MP3, video: MPEG-4/AAC).
# The two programs run in alternating pairs (ours, then ffmpeg), so that a change in the
# machine's load falls on both alike. For each preset it prints the medians of wall time,
# CPU time (user + system) and peak memory (maximum resident set size) of both, and the
# medians of the pairs' ratios ours / ffmpeg.
# Usage: bench/encoder/compare.sh [build folder]   (default: build-enc, then build)
# PAIRS=n sets the number of pairs per preset (default 7, at least 5 are advised).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-}
if [ -z "$BUILD" ]; then
  if [ -x "$ROOT/build-enc/bench/encoder/ffconvert" ]; then BUILD="$ROOT/build-enc"; else BUILD="$ROOT/build"; fi
fi
FFCONVERT="$BUILD/bench/encoder/ffconvert"
[ -x "$FFCONVERT" ] || { echo "ffconvert not built: cmake --build $BUILD --target ffconvert" >&2; exit 1; }
[ -x /usr/bin/time ] || "$ROOT/scripts/install-deps.sh"
PAIRS=${PAIRS:-7}

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
SRC="$WORK/clip.mp4"
echo "Generating a 60 s 1280x720 H.264/AAC clip..."
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 \
  -t 60 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k "$SRC"

PRESET_NAMES=(audio video)
PRESET_OPTS=(" -vn  -b:a 128k  -ac 2 -ar 44100 -c:a mp3"
             " -b:v 1500k  -c:v mpeg4 -s 640x480 -r 25 -b:a 128k  -ac 2 -ar 44100 -c:a aac -astrict experimental")
PRESET_EXT=(mp3 mp4)

# run <command...>: runs it once, prints "wall cpu peakKB"
run() {
  /usr/bin/time -f "%e %U %S %M" -o "$WORK/time.txt" "$@" > /dev/null 2> "$WORK/err.txt" ||
    { cat "$WORK/err.txt" >&2; exit 1; }
  awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}' "$WORK/time.txt"
}

median() { sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else printf "%.3f\n", (v[NR/2]+v[NR/2+1])/2}'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $PAIRS pairs per preset"
printf "%-6s %9s %9s %7s  %9s %9s %7s  %10s %10s %7s\n" preset wall_ours wall_ff ratio cpu_ours cpu_ff ratio \
  peakKB_ours peakKB_ff ratio
for i in 0 1; do
  opts=${PRESET_OPTS[$i]}
  : > "$WORK/pairs.txt"
  for _ in $(seq "$PAIRS"); do
    read -r ow oc om <<< "$(run "$FFCONVERT" "$SRC" "$WORK/ours.${PRESET_EXT[$i]}" "$opts")"
    # shellcheck disable=SC2086  # the option text is split on spaces, as the command line gets it
    read -r fw fc fm <<< "$(run ffmpeg -nostdin -v error -y -i "$SRC" $opts "$WORK/ref.${PRESET_EXT[$i]}")"
    echo "$ow $fw $oc $fc $om $fm" >> "$WORK/pairs.txt"
  done
  col() { awk -v c="$1" '{print $c}' "$WORK/pairs.txt" | median; }
  ratio() { awk -v a="$1" -v b="$2" '{printf "%.3f\n", $a / $b}' "$WORK/pairs.txt" | median; }
  printf "%-6s %9s %9s %7s  %9s %9s %7s  %10s %10s %7s\n" "${PRESET_NAMES[$i]}" \
    "$(col 1)" "$(col 2)" "$(ratio 1 2)" "$(col 3)" "$(col 4)" "$(ratio 3 4)" "$(col 5)" "$(col 6)" "$(ratio 5 6)"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
