# Shared steps of the screenshot scripts; sourced by them, not run.

# screens_folders [OUTPUT_DIR]: out = the absolute output folder (default
# docs/screenshots), build = the build folder (BUILD_DIR, default build).
screens_folders() {
  out=${1:-docs/screenshots}
  build=${BUILD_DIR:-build}
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
}

# screens_build TARGET...: builds the targets unless every one of them is
# already in the build's bin folder.
screens_build() {
  local target
  for target in "$@"; do
    if [ ! -x "$build/bin/$target" ]; then
      cmake -S . -B "$build" -G Ninja -DTAVLO_BUILD_GUI=ON >/dev/null
      cmake --build "$build" --target "$@"
      return
    fi
  done
}

# screens_workspace: work = a scratch folder removed at exit, with a home of
# its own so the user's settings and recent files stay untouched, and the
# demonstration document in doc.
screens_workspace() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
         XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  export QTWEBENGINE_DISABLE_SANDBOX=1 LANG=C.UTF-8
  doc="$work/示例文书.tdk"
  if [ -x "$build/bin/tavlo_demo_document" ]; then "$build/bin/tavlo_demo_document" "$doc"; fi
}

# screens_run PROGRAM ARG...: runs the picture-taking program under a virtual
# X server (offscreen when there is none); its output is shown on failure.
screens_run() {
  if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@" >"$work/screens.log" 2>&1 || { cat "$work/screens.log"; exit 1; }
  else
    QT_QPA_PLATFORM=offscreen "$@" >"$work/screens.log" 2>&1 || { cat "$work/screens.log"; exit 1; }
  fi
}
