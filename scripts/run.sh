#!/usr/bin/env bash
# Builds Forgebench (the programs only) and starts it: the window on a
# desktop, or the command given.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
exec build/forgebench "$@"
