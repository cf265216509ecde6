#!/usr/bin/env bash
# Pictures of page and catalogue editing: the formatting bar on a text page,
# the link editor, the page button bar with its "新建" menu,
# the paragraph dialog "间距设置", the entry-properties panel, the tree icons and
# the notices of a failed save and of a save-as target that is a folder,
# taken from the real window on the demonstration document.
#   scripts/screenshots_editing.sh [OUTPUT_DIR]   (default docs/screenshots)
# BUILD_DIR selects the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/screenshot_common.sh
screens_folders "${1:-}"
screens_build tavlo_editing_screens tavlo_demo_document
screens_workspace
QT_QPA_PLATFORM=offscreen "$build/bin/tavlo_editing_screens" "$doc" "$out" >"$work/screens.log" 2>&1 ||
  { cat "$work/screens.log"; exit 1; }
ls -1 "$out"/editing-*.png
