#!/usr/bin/env bash
# Checks the browser extension in extension/: web-ext lints it for Firefox (an error fails), then
# tests/extension/extension_test.mjs loads it into headless chromium and checks the vantelo://
# links its toolbar button and its context-menu item open. The browser and the npm packages are
# installed by scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
TEST_DIR=tests/extension
if [ ! -x "$TEST_DIR/node_modules/.bin/web-ext" ]; then
  echo "test-extension: the npm packages are missing; run scripts/install-deps.sh" >&2
  exit 1
fi
began=$(date +%s)
# No look for a newer web-ext: the tests use no network but loopback.
NO_UPDATE_NOTIFIER=1 "$TEST_DIR/node_modules/.bin/web-ext" lint --source-dir extension --no-config-discovery \
  --output text
node "$TEST_DIR/extension_test.mjs"
echo "test-extension: lint and browser test took $(($(date +%s) - began)) s"
