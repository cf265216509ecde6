#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# New crash inputs land in tests/fuzz/regressions/<name>/ to be kept as tests.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTAVLO_LIBFUZZER=ON \
  -DTAVLO_BUILD_GUI=OFF -DTAVLO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=$(cd tests/fuzz && ls fuzz_*.cpp 2>/dev/null | sed 's/\.cpp$//')
[ -n "$targets" ] || { echo "no fuzz targets"; exit 0; }
cmake --build build-fuzz -j "$(nproc)" --target $targets
status=0
for t in $targets; do
  name=${t#fuzz_}
  corpus=tests/fuzz/corpus/$name
  mkdir -p "$corpus" "tests/fuzz/regressions/$name" build-fuzz/work/$name
  echo "fuzzing $name for ${seconds}s"
  if ! build-fuzz/bin/$t -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
       -artifact_prefix="tests/fuzz/regressions/$name/" build-fuzz/work/$name "$corpus" >build-fuzz/$name.log 2>&1; then
    echo "fuzz target $name found a failure:"; tail -n 40 build-fuzz/$name.log; status=1
  fi
done
exit $status
