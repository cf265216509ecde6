#!/usr/bin/env bash
# Pictures of the main window in each of the five window skins and without a
# skin ("无皮肤"), taken from the real window under Xvfb with the shipped
# program's skin pack.
#   scripts/screenshots_skins.sh [OUTPUT_DIR]   (default docs/screenshots)
# BUILD_DIR selects the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshots}
build=${BUILD_DIR:-build}
mkdir -p "$out"
out=$(cd "$out" && pwd)

if [ ! -x "$build/bin/tavlo_skin_screens" ] || [ ! -x "$build/bin/tavlo_demo_document" ] || [ ! -x "$build/bin/tavlo" ]; then
  cmake -S . -B "$build" -G Ninja -DTAVLO_BUILD_GUI=ON >/dev/null
  cmake --build "$build" --target tavlo_skin_screens tavlo_demo_document tavlo_shipped
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
doc="$work/示例文书.tdk"
"$build/bin/tavlo_demo_document" "$doc"

export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QTWEBENGINE_DISABLE_SANDBOX=1 LANG=C.UTF-8
run=("$build/bin/tavlo_skin_screens" "$doc" "$out" "$build/bin/tavlo")
if command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}" >"$work/screens.log" 2>&1 || { cat "$work/screens.log"; exit 1; }
else
  QT_QPA_PLATFORM=offscreen "${run[@]}" >"$work/screens.log" 2>&1 || { cat "$work/screens.log"; exit 1; }
fi
ls -1 "$out"/skin-*.png
