#!/usr/bin/env bash
# Regenerates the program's icon images from resources/zestwatch.svg: one PNG
# per size and a Windows .ico holding all of them. Needs rsvg-convert (librsvg2-bin)
# or ImageMagick, and
# python3. The generated images are committed; the build does not run this.
set -euo pipefail
cd "$(dirname "$0")/../resources"
sizes=(256 128 72 64 60 40 32 24 20 16)
for s in "${sizes[@]}"; do
  if command -v rsvg-convert >/dev/null; then
    rsvg-convert -w "$s" -h "$s" zestwatch.svg -o "zestwatch-$s.png"
  else
    convert -background none -density 384 zestwatch.svg -resize "${s}x${s}" "PNG32:zestwatch-$s.png"
  fi
done
# The .ico keeps the large sizes as PNG: a fraction of their size as bitmaps.
../scripts/make-ico.py zestwatch.ico $(for s in "${sizes[@]}"; do echo "zestwatch-$s.png"; done)
