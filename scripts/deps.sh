#!/usr/bin/env bash
# Installs, with apt-get, whatever Forgebench needs that is missing on a
# Debian 12 machine. Quiet, and does nothing when all is there.
#   scripts/deps.sh           what building and running need
#   scripts/deps.sh --tests   also what the test suite needs (GoogleTest, the
#                             package checks, strace, ansible-core)
#   scripts/deps.sh --bench   also Google Benchmark, for the benchmarks
set -euo pipefail

packages=(cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev libfontconfig-dev fonts-liberation2)
for wanted in "$@"; do
  case $wanted in
    --tests) packages+=(libgtest-dev dpkg-dev file desktop-file-utils appstream strace ansible-core) ;;
    --bench) packages+=(libbenchmark-dev) ;;
    *) echo "usage: $0 [--tests] [--bench]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
