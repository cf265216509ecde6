#!/usr/bin/env bash
# Takes screenshots of the main window under a virtual X server: a Chinese
# catalogue with a rich-text page, a web page, a picture page and a PDF page,
# then a document with its own title-bar and catalogue pictures. The small
# floating window shows at the top right, as it does for documents in the
# normal opening mode.
# The pages after the first are chosen the way a user's second start does it:
# a later `tavlo DOC ENTRY` hands ENTRY to the running window.
#   scripts/screenshots.sh [OUTPUT_DIR]   (default docs/screenshots)
# BUILD_DIR selects the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/screenshot_common.sh
screens_folders "${1:-}"
screens_build tavlo tavlo_demo_document
screens_workspace
decorated="$work/装饰文书.tdk"
"$build/bin/tavlo_demo_document" "$decorated" --decorated

cat >"$work/session.sh" <<'SESSION'
set -euo pipefail
tavlo=$1 doc=$2 out=$3 work=$4 decorated=$5
# No window manager runs: the first window is placed to fill the screen.
"$tavlo" -qwindowgeometry 1280x1024+0+0 "$doc" "第一章 总论" >"$work/tavlo.log" 2>&1 &
pid=$!
shot() {  # name, seconds to wait first
  sleep "$2"
  import -window root "$out/$1.png"
}
shot 01-rich-text 15
"$tavlo" "$doc" "1.2 网页示例"; shot 02-web-page 6
"$tavlo" "$doc" "第二章 图片"; shot 03-picture 6
"$tavlo" "$doc" "第三章 PDF文档"; shot 04-pdf 10
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
"$tavlo" -qwindowgeometry 1280x1024+0+0 "$decorated" >>"$work/tavlo.log" 2>&1 &
pid=$!
shot 05-decorated 15
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
SESSION
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/session.sh" "$root/$build/bin/tavlo" "$doc" "$out" "$work" \
  "$decorated"
# The search and index tabs, grabbed offscreen by their window test.
if [ -x "$build/bin/tavlo_gui_search_tests" ]; then
  TAVLO_SEARCH_PICTURES="$out" QT_QPA_PLATFORM=offscreen "$build/bin/tavlo_gui_search_tests" \
    --gtest_filter='*PicturesOfTheTabs' >"$work/search-pictures.log" 2>&1
fi
# The picture window, grabbed offscreen by its window test.
if [ -x "$build/bin/tavlo_gui_app_tests" ]; then
  TAVLO_LINK_PICTURES="$out" QT_QPA_PLATFORM=offscreen "$build/bin/tavlo_gui_app_tests" \
    --gtest_filter='PictureWindowTest.APictureShownApart*' >"$work/picture-window.log" 2>&1
fi
# The e-book's password window and the floating window's menu, grabbed
# offscreen by their window tests.
if [ -x "$build/bin/tavlo_gui_app_tests" ]; then
  TAVLO_READER_PICTURES="$out" QT_QPA_PLATFORM=offscreen "$build/bin/tavlo_gui_app_tests" \
    --gtest_filter='ReaderWindowsTest.AnEbookAsks*:ReaderWindowsTest.TheTileMenu*' >"$work/reader-pictures.log" 2>&1
fi
ls -1 "$out"
