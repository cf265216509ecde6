#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, command-line, GUI (offscreen),
# saved fuzz inputs, and a short bounded libFuzzer run.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${TAVLO_SKIP_SETUP:-0}" != 1 ]; then bash scripts/setup.sh; fi
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
export LANG=C.UTF-8
ctest --test-dir build --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" --timeout 600
if [ "${TAVLO_SKIP_FUZZ:-0}" != 1 ]; then bash scripts/fuzz.sh "${TAVLO_FUZZ_SECONDS:-20}"; fi
