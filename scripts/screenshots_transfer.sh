#!/usr/bin/env bash
# The picture of a batch import's closing report, taken from the real window
# (offscreen).
#   scripts/screenshots_transfer.sh [OUTPUT_DIR]   (default docs/screenshots)
# BUILD_DIR selects the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/screenshot_common.sh
screens_folders "${1:-}"
screens_build tavlo_transfer_screens
QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 LANG=C.UTF-8 "$build/bin/tavlo_transfer_screens" "$out"
