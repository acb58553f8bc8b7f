#!/usr/bin/env bash
# Configures and builds Forgebench in build/ (after installing what is missing).
#   scripts/build.sh           the programs only
#   scripts/build.sh --tests   the programs and the test suite
# FORGEBENCH_BENCHMARKS=ON builds the benchmarks too.
set -euo pipefail
cd "$(dirname "$0")/.."
tests=OFF deps=()
[ "${1:-}" = --tests ] && tests=ON deps+=(--tests)
benchmarks=${FORGEBENCH_BENCHMARKS:-OFF}
[ "$benchmarks" = ON ] && deps+=(--bench)
scripts/deps.sh "${deps[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFORGEBENCH_TESTS="$tests" \
      -DFORGEBENCH_BENCHMARKS="$benchmarks" >/dev/null
cmake --build build -j "$(nproc)"
