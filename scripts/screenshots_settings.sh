#!/usr/bin/env bash
# The pictures of the settings dialog's pages, taken from the real window
# (offscreen).
#   scripts/screenshots_settings.sh [OUTPUT_DIR]   (default docs/screenshots)
# BUILD_DIR selects the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/screenshot_common.sh
screens_folders "${1:-}"
screens_build tavlo_settings_screens
QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 LANG=C.UTF-8 "$build/bin/tavlo_settings_screens" "$out"
