#!/usr/bin/env bash
# Builds Forgebench and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh --tests
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
