#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# New crash inputs land in tests/fuzz/regressions/<name>/ to be kept as tests.
#   scripts/fuzz.sh [seconds]         every target for that long (default 20)
#   TAVLO_FUZZ_RUNS=1000000 scripts/fuzz.sh 3600
#                                     each until a million runs (or the time)
#   TAVLO_FUZZ_TARGETS="settings bookmarks" scripts/fuzz.sh
#                                     only those targets
#   TAVLO_FUZZ_SEED=N                 a fixed seed; under CI (CI=true) the
#                                     seed is 1, so a run there repeats: new
#                                     finds come from the longer runs here
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
runs=${TAVLO_FUZZ_RUNS:-}
seed=${TAVLO_FUZZ_SEED:-}
if [ -z "$seed" ] && [ "${CI:-}" = true ]; then seed=1; fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTAVLO_LIBFUZZER=ON \
  -DTAVLO_BUILD_GUI=OFF -DTAVLO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ -n "${TAVLO_FUZZ_TARGETS:-}" ]; then
  targets=$(for n in $TAVLO_FUZZ_TARGETS; do echo "fuzz_$n"; done)
else
  targets=$(cd tests/fuzz && ls fuzz_*.cpp 2>/dev/null | sed 's/\.cpp$//')
fi
[ -n "$targets" ] || { echo "no fuzz targets"; exit 0; }
cmake --build build-fuzz -j "$(nproc)" --target $targets
# The targets write scratch files at every run: keep them in memory when a
# memory file system is there, in a folder of this run that is removed after.
scratch_base=/tmp
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch_base=/dev/shm; fi
TMPDIR=$(mktemp -d "$scratch_base/tavlo-fuzz.XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
status=0
for t in $targets; do
  name=${t#fuzz_}
  corpus=tests/fuzz/corpus/$name
  mkdir -p "$corpus" "tests/fuzz/regressions/$name" build-fuzz/work/$name
  echo "fuzzing $name for ${seconds}s${runs:+ or $runs runs}"
  if ! build-fuzz/bin/$t -max_total_time="$seconds" ${runs:+-runs=$runs} ${seed:+-seed=$seed} -rss_limit_mb=2048 -timeout=10 \
       -print_final_stats=1 -artifact_prefix="tests/fuzz/regressions/$name/" \
       build-fuzz/work/$name "$corpus" >build-fuzz/$name.log 2>&1; then
    echo "fuzz target $name found a failure:"; tail -n 40 build-fuzz/$name.log; status=1
  fi
  grep -h 'stat::number_of_executed_units' build-fuzz/$name.log | sed "s/^/  $name /" || true
done
exit $status
