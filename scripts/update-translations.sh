#!/usr/bin/env bash
# Brings resources/translations/vantelo_*.ts up to date with the texts of the sources (tr() in
# app/, downloads/, links/ and tool/). New texts come in unfinished: translate them in the .ts files (Qt
# Linguist, or by hand), then build; the translation test lists any text still untranslated.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target update_translations
grep -c 'type="unfinished"' resources/translations/*.ts || true
