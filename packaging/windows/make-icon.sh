#!/usr/bin/env bash
# Renders resources/forgebench.svg into packaging/windows/forgebench.ico, the
# icon of the Windows program and of its installer. Run it by hand when the
# artwork changes, and commit the result. Needs rsvg-convert (librsvg2-bin)
# and ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")/../.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sizes=(16 24 32 48 64 256)
for s in "${sizes[@]}"; do
  rsvg-convert -w "$s" -h "$s" resources/forgebench.svg -o "$tmp/$s.png"
done
convert $(printf "$tmp/%s.png " "${sizes[@]}") packaging/windows/forgebench.ico
