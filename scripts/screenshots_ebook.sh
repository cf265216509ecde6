#!/usr/bin/env bash
# Pictures of the e-book commands: the packaging panel "生成可执行文件" over the
# main window, the icon replacement dialog "更换图标" (with the shipped
# program as the e-book and the program icon as the new icon), every page of
# the document settings "文书设置" and the start cover, taken from the real
# window under Xvfb.
#   scripts/screenshots_ebook.sh [OUTPUT_DIR]   (default docs/screenshots)
# BUILD_DIR selects the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/screenshot_common.sh
screens_folders "${1:-}"
# tavlo_shipped builds bin/tavlo with its shipped tail.
screens_build tavlo_ebook_screens tavlo_demo_document tavlo_shipped
screens_workspace
screens_run "$build/bin/tavlo_ebook_screens" "$doc" "$out" "$build/bin/tavlo" resources/icon/tavlo.ico
ls -1 "$out"/ebook-*.png "$out"/document-options-*.png "$out"/cover.png
