#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, command-line, GUI (offscreen),
# saved fuzz inputs, the core and command-line tests again under the address
# and undefined-behaviour sanitizers, and a short bounded libFuzzer run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
if [ "${TAVLO_SKIP_SETUP:-0}" != 1 ]; then bash scripts/setup.sh; fi
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
export LANG=C.UTF-8
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

# Sanitizer stage: the core, the command line, their tests and the saved fuzz
# inputs in build-asan (no GUI, no benchmarks); the first report fails the run.
# Unoptimised with line tables only: a quarter of the compile time of an
# optimised build, and reports still name file and line.
if [ "${TAVLO_SKIP_SANITIZE:-0}" != 1 ]; then
  start=$(date +%s)
  cmake -S . -B build-asan -G Ninja -DTAVLO_SANITIZE=ON -DTAVLO_BUILD_GUI=OFF -DTAVLO_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 >/dev/null
  cmake --build build-asan -j "$jobs"
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900
  echo "sanitizer stage took $(( $(date +%s) - start ))s"
fi

if [ "${TAVLO_SKIP_FUZZ:-0}" != 1 ]; then bash scripts/fuzz.sh "${TAVLO_FUZZ_SECONDS:-20}"; fi
