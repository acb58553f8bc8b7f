#!/usr/bin/env bash
# Builds Forgebench and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
exec build/forgebench "$@"
