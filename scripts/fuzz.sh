#!/usr/bin/env bash
# Fuzzes the INI engine with libFuzzer (clang), AddressSanitizer and
# UndefinedBehaviorSanitizer: scripts/fuzz.sh [seconds] (default 60). New
# inputs go to build-fuzz/corpus; add the interesting ones to
# format/fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
command -v clang++ >/dev/null || { echo "clang++ is needed (apt-get install clang)"; exit 1; }
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFORGEBENCH_FUZZ=ON -DFORGEBENCH_TESTS=OFF -DFORGEBENCH_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz --target ini_fuzz -j "$(nproc)"
mkdir -p build-fuzz/corpus
exec build-fuzz/format/fuzz/ini_fuzz -max_total_time="${1:-60}" -max_len=4096 \
  build-fuzz/corpus format/fuzz/corpus
