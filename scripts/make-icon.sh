#!/usr/bin/env bash
# Makes ui/resources/tamberlin.ico, the Windows program's icon, from
# ui/resources/tamberlin.svg: each size Windows asks for (the title bar and
# lists at 16 to 24 pixels, the desktop and Explorer up to 256) drawn from
# the drawing itself rather than scaled from another size. Run it after
# changing the drawing and commit both; the build only reads the icon.
# Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
svg=ui/resources/tamberlin.svg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pictures=()
for size in 16 20 24 32 40 48 64 256; do
  # The drawing is 48 units square; its density makes it size pixels.
  convert -background none -density "$((96 * size / 48))" "$svg" -resize "${size}x${size}" \
    "png32:$work/$size.png"
  pictures+=("$work/$size.png")
done
convert "${pictures[@]}" ui/resources/tamberlin.ico
identify ui/resources/tamberlin.ico
