#!/usr/bin/env bash
# Makes the desktop icons again from the programs' own pictures under docs/:
# a 64 x 64 cut, pixel for pixel, around the movers of each picture, and the
# same cut scaled to 48 x 48. Run it after tools/make_docs.sh has changed
# those pictures, and look at the icons before committing them.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -ne 0 ]]; then
  echo "usage: package/make_icons.sh (no arguments)" >&2
  exit 2
fi

# program|cut (64x64+X+Y on the 640 x 480 page)
while IFS='|' read -r program cut; do
  for size in 64 48; do
    mkdir -p "package/icons/${size}x${size}"
    # -strip and no date chunks: the same picture gives the same bytes.
    convert "docs/$program.png" -crop "$cut" +repage -filter Box -resize "${size}x${size}" \
      -strip -define png:exclude-chunks=date,time "package/icons/${size}x${size}/$program.png"
  done
done <<'CUTS'
tracking|64x64+265+175
pursuit|64x64+234+236
CUTS
