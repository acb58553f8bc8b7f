#!/usr/bin/env bash
# Renders every page of the window, with examples/Config.txt loaded, into
# docs/ (offscreen; QT_SCALE_FACTOR=2 gives the HiDPI pictures):
#   scripts/screenshots.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >/dev/null
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} build/tools/screenshot_pages "${1:-docs}" examples/Config.txt
