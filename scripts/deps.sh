#!/usr/bin/env bash
# Installs, with apt-get, whatever of Forgebench's build and test dependencies
# is missing on a Debian 12 machine. Quiet, and does nothing when all is there.
set -euo pipefail

packages=(cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev
          libgtest-dev libbenchmark-dev fonts-liberation2
          dpkg-dev file desktop-file-utils appstream strace)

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
