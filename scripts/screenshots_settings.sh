#!/usr/bin/env bash
# The pictures of the settings dialog's pages, taken from the real window
# (offscreen).
#   scripts/screenshots_settings.sh [OUTPUT_DIR]   (default docs/screenshots)
# BUILD_DIR selects the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshots}
build=${BUILD_DIR:-build}
mkdir -p "$out"
out=$(cd "$out" && pwd)
if [ ! -x "$build/bin/tavlo_settings_screens" ]; then
  cmake -S . -B "$build" -G Ninja -DTAVLO_BUILD_GUI=ON >/dev/null
  cmake --build "$build" --target tavlo_settings_screens
fi
QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 LANG=C.UTF-8 "$build/bin/tavlo_settings_screens" "$out"
