#!/usr/bin/env bash
# Builds the Debian package and checks it: the desktop entry, the AppStream metadata and the
# package itself (lintian errors fail), its files, and a start of the unpacked program
# offscreen with a fresh HOME, which must write the settings file and the downloader tool as
# the build folder's program does and read the catalogue from its bundle. Reuses build/ (or
# $VANTELO_BUILD_DIR). Prints one line per check and exits non-zero when one fails.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
BUILD_DIR=${VANTELO_BUILD_DIR:-build}
ID=com.orrindale.vantelo
BUNDLE=usr/lib/vantelo/Vantelo.app
# The system's folders (XDG base directories, with no XDG_* variables set).
SUPPORT_REL=".local/share/$ID"
SETTINGS_REL=".config/$ID"

passed=0
failed=0
check() { # check <description> <command...>
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok   - $what"
  else
    failed=$((failed + 1))
    echo "FAIL - $what"
  fi
}

deb=$(./scripts/package.sh | tail -n 1)
if [ ! -f "$deb" ]; then
  echo "check-package: no package was built" >&2
  exit 1
fi
echo "package: $deb"

WORK=$(mktemp -d)
APP_PIDS=()
cleanup() {
  for pid in "${APP_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  wait
  rm -rf "$WORK"
}
trap cleanup EXIT

ROOT=$WORK/root
dpkg-deb -x "$deb" "$ROOT"

# Validators.
check "desktop entry is valid" desktop-file-validate "$ROOT/usr/share/applications/$ID.desktop"
# The vantelo:// link opens the program with the link as its argument. The desktop database is
# refreshed by desktop-file-utils' trigger on /usr/share/applications: the package calls nothing.
check "desktop entry opens vantelo:// links" grep -qx 'MimeType=x-scheme-handler/vantelo;' "$ROOT/usr/share/applications/$ID.desktop"
check "desktop entry passes the link on" grep -qx 'Exec=vantelo %U' "$ROOT/usr/share/applications/$ID.desktop"
check "AppStream metadata is valid" appstreamcli validate --no-net "$ROOT/usr/share/metainfo/$ID.metainfo.xml"
lintian_run() {
  # lintian warns about running as root; its tags are what count.
  lintian --fail-on error "$deb" 2>"$WORK/lintian.err" >"$WORK/lintian.out"
  local rc=$?
  cat "$WORK/lintian.out"
  [ $rc -eq 0 ] && ! grep -q '^E: ' "$WORK/lintian.out"
}
check "lintian reports no error" lintian_run

# Contents.
check "program in the bundle" test -x "$ROOT/$BUNDLE/Contents/MacOS/Vantelo"
# Test, benchmark and demo programs are built in their own folders, never into the bundle.
check "only the program in the build's bundle" test "$(ls -A "$BUILD_DIR/Vantelo.app/Contents/MacOS")" = "Vantelo"
check "only the program in the package's bundle" test "$(ls -A "$ROOT/$BUNDLE/Contents/MacOS")" = "Vantelo"
check "catalogue in the bundle's resource folder" test -s "$ROOT/$BUNDLE/Contents/Resources/lib/profile.xml"
check "/usr/bin/vantelo links to the bundle's program" \
  test "$(readlink -f "$ROOT/usr/bin/vantelo")" = "$(readlink -f "$ROOT/$BUNDLE/Contents/MacOS/Vantelo")"
check "scalable icon" test -s "$ROOT/usr/share/icons/hicolor/scalable/apps/$ID.svg"
png_size() { python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1"; }
for size in 48 128 256; do
  check "${size} px icon" test "$(png_size "$ROOT/usr/share/icons/hicolor/${size}x${size}/apps/$ID.png" 2>/dev/null)" = "${size}x${size}"
done
check "copyright file" test -s "$ROOT/usr/share/doc/vantelo/copyright"
check "nothing but the program and its data is packed" \
  test -z "$(find "$ROOT" -type f \( -name 'test_*' -o -name 'bench_*' -o -name '*.a' -o -name 'window_demo' \))"
deps=$(dpkg-deb -f "$deb" Depends)
has_depends() { [[ "$deps" == *python3* && "$deps" == *libqt6widgets6* && "$deps" == *libavcodec* && "$deps" == *libqt6sql6-sqlite* ]]; }
check "depends on python3, the SQLite driver and the computed libraries" has_depends

# Starts a program offscreen with a fresh HOME (a Documents folder in it) and waits until its
# start-up has written the settings file and the tool; the program is stopped afterwards.
start_program() { # start_program <program> <home> <trace file or "">
  local program=$1 home=$2 trace=$3
  mkdir -p "$home/Documents"
  if [ -n "$trace" ]; then
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME=$home QT_QPA_PLATFORM=offscreen strace -f -qq -e trace=openat -o "$trace" "$program" >"$home.log" 2>&1 &
  else
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME=$home QT_QPA_PLATFORM=offscreen "$program" >"$home.log" 2>&1 &
  fi
  local pid=$!
  if [ -n "$trace" ]; then
    # Stopping strace would leave the program running: stop the program it started instead.
    local child=""
    for _ in $(seq 1 50); do
      child=$(pgrep -P "$pid" | head -n 1) && [ -n "$child" ] && break
      sleep 0.1
    done
    [ -n "$child" ] && pid=$child
  fi
  APP_PIDS+=("$pid")
  local support="$home/$SUPPORT_REL"
  for _ in $(seq 1 150); do
    if [ -x "$support/lib/youtube-dl" ] && grep -q OutputDir "$home/$SETTINGS_REL/Settings.plist" 2>/dev/null; then
      return 0
    fi
    sleep 0.2
  done
  return 1
}
stop_programs() {
  for pid in "${APP_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  wait
  APP_PIDS=()
}

PKG_HOME=$WORK/home-package
BUILD_HOME=$WORK/home-build
TRACE=""
# strace shows which catalogue the program opens; where tracing is not allowed that check is skipped.
command -v strace >/dev/null && strace -qq -e trace=none true 2>/dev/null && TRACE=$WORK/trace
check "unpacked program starts through /usr/bin/vantelo" start_program "$ROOT/usr/bin/vantelo" "$PKG_HOME" "$TRACE"
check "build folder's program starts" start_program "$BUILD_DIR/Vantelo.app/Contents/MacOS/Vantelo" "$BUILD_HOME" ""
sleep 1
stop_programs

PKG_SUPPORT="$PKG_HOME/$SUPPORT_REL"
BUILD_SUPPORT="$BUILD_HOME/$SUPPORT_REL"
check "settings file written" test -s "$PKG_HOME/$SETTINGS_REL/Settings.plist"
check "settings file stores the default output folder" grep -q "$PKG_HOME/Documents/Vantelo" "$PKG_HOME/$SETTINGS_REL/Settings.plist"
check "default output folder made" test -d "$PKG_HOME/Documents/Vantelo"
check "tool written and executable" test -x "$PKG_SUPPORT/lib/youtube-dl"
check "tool is the build folder program's tool, byte for byte" cmp -s "$PKG_SUPPORT/lib/youtube-dl" "$BUILD_SUPPORT/lib/youtube-dl"
check "lookup worker's driver written beside the tool, as the build folder program writes it" \
  cmp -s "$PKG_SUPPORT/lib/lookup_worker.py" "$BUILD_SUPPORT/lib/lookup_worker.py"
check "both programs make the same files" \
  test "$(cd "$PKG_HOME" && find . | sort)" = "$(cd "$BUILD_HOME" && find . | sort)"
tool_runs() { "$PKG_SUPPORT/lib/youtube-dl" --version >/dev/null 2>&1; }
check "written tool runs" tool_runs
if [ -n "$TRACE" ]; then
  # Started through the link, the program still finds the catalogue inside its bundle.
  check "unpacked program reads the catalogue from its bundle" \
    grep -q "openat(.*\"$ROOT/$BUNDLE/Contents/Resources/lib/profile.xml\"" "$TRACE"
else
  echo "skip - catalogue read (strace is missing or may not trace here)"
fi

# Worded so that it is not taken for the test suite's own summary line.
if [ "$failed" -eq 0 ]; then
  echo "check-package: all $passed checks of the package passed"
else
  echo "check-package: $failed of $((passed + failed)) checks of the package FAILED"
fi
[ "$failed" -eq 0 ]
