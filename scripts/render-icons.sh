#!/usr/bin/env bash
# Renders the program's icon, dist/icons/ravenpost.svg, into the PNG sizes
# that desktops look for (dist/icons/hicolor/NxN/apps/ravenpost.png). The
# PNGs are committed, so building needs no SVG renderer: run this after
# changing the SVG, and commit both. Needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
svg=$root/dist/icons/ravenpost.svg
if ! command -v rsvg-convert >/dev/null; then
  echo "render-icons.sh: rsvg-convert is missing (apt-get install librsvg2-bin)" >&2
  exit 1
fi
for size in 16 32 48 128; do
  out=$root/dist/icons/hicolor/${size}x${size}/apps/ravenpost.png
  mkdir -p "$(dirname "$out")"
  rsvg-convert --width "$size" --height "$size" --format png "$svg" --output "$out"
done
