#!/usr/bin/env bash
# Sets up, builds and starts the program. With the desktop program built it
# opens the sample document; otherwise tdk shows the sample document.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${TAVLO_SKIP_SETUP:-0}" != 1 ]; then bash scripts/setup.sh; fi
bash scripts/build.sh
sample=build/sample/sample.tdk
if [ -x build/bin/tavlo ]; then
  exec build/bin/tavlo "$sample" "$@"
fi
build/bin/tdk info "$sample"
build/bin/tdk tree "$sample"
