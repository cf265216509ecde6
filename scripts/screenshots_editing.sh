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
out=${1:-docs/screenshots}
build=${BUILD_DIR:-build}
mkdir -p "$out"
out=$(cd "$out" && pwd)

if [ ! -x "$build/bin/tavlo_editing_screens" ] || [ ! -x "$build/bin/tavlo_demo_document" ]; then
  cmake -S . -B "$build" -G Ninja -DTAVLO_BUILD_GUI=ON >/dev/null
  cmake --build "$build" --target tavlo_editing_screens tavlo_demo_document
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
doc="$work/示例文书.tdk"
"$build/bin/tavlo_demo_document" "$doc"

export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QTWEBENGINE_DISABLE_SANDBOX=1 LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen
"$build/bin/tavlo_editing_screens" "$doc" "$out" >"$work/screens.log" 2>&1 || { cat "$work/screens.log"; exit 1; }
ls -1 "$out"/editing-*.png
