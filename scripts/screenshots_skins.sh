#!/usr/bin/env bash
# Pictures of the main window in each of the five window skins and without a
# skin ("无皮肤"), taken from the real window under Xvfb with the shipped
# program's skin pack.
#   scripts/screenshots_skins.sh [OUTPUT_DIR]   (default docs/screenshots)
# BUILD_DIR selects the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/screenshot_common.sh
screens_folders "${1:-}"
# tavlo_shipped builds bin/tavlo with its shipped tail.
screens_build tavlo_skin_screens tavlo_demo_document tavlo_shipped
screens_workspace
screens_run "$build/bin/tavlo_skin_screens" "$doc" "$out" "$build/bin/tavlo"
ls -1 "$out"/skin-*.png
