#!/usr/bin/env bash
# Times what a script or a file manager starts again and again, whole
# processes side by side with the tools that do the same, on a generated
# 14 MB SD14-like file whose preview is a real 2640 by 1760 JPEG of about
# 1.6 MB:
#   tamberlin-cli --version                  vs  /bin/true, a program that does nothing
#   tamberlin-cli extract                    vs  dcraw -e, then sync
#   tamberlin-thumbnailer -s 256             vs  djpeg -scale 1/8 of the preview alone
#   tamberlin-thumbnailer -s 256             vs  gdk-pixbuf-thumbnailer -s 256 of the preview
#                                                alone, GNOME's own
# and the thumbnailer's peak memory. Both sides of a pair run in the same
# rounds, alternately (bench/pairs.sh); the medians and their ratio are
# printed as a Markdown table. Installs what it needs; not part of the test
# suite.
#
#   bench/startup.sh            ROUNDS=5 BENCH_DIR=... to change the defaults
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-packages.sh "${BUILD_PACKAGES[@]}" dcraw hyperfine time python3 libjpeg-turbo-progs \
  libgdk-pixbuf2.0-bin

ROUNDS=${ROUNDS:-5}
WORK=${BENCH_DIR:-/var/tmp/tamberlin-bench}/startup
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
BUILD=$PWD/build-bench
CLI=$BUILD/cli/tamberlin-cli
THUMBNAILER=$BUILD/thumbnails/tamberlin-thumbnailer

# The inputs, made once, and again whenever a generator changes.
mkdir -p "$WORK"
stamp=$(cat bench/make_x3f.cpp bench/make_photo.py | sha256sum | cut -c1-16)
[ "$(cat "$WORK/generator" 2>/dev/null)" = "$stamp" ] || rm -f "$WORK"/preview.jpg "$WORK"/*.X3F
echo "$stamp" >"$WORK/generator"
if [ ! -f "$WORK/preview.jpg" ]; then
  python3 bench/make_photo.py 2640 1760 | cjpeg -quality 92 >"$WORK/preview.jpg"
  "$BUILD/bench/make_x3f" "$WORK/SDIM0001.X3F" 14M --seed 2 --preview "$WORK/preview.jpg"
fi
cat "$WORK"/SDIM0001.X3F "$WORK"/preview.jpg >/dev/null # into the page cache

source bench/pairs.sh

cd "$WORK"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
read -r start true_time < <(pair start 100 "true" "$CLI --version" "/bin/true")
# Tamberlin's preview is on the disk when it says so; dcraw's is too, once
# it and its folder are synced.
read -r extract dcraw_time < <(pair extract 40 "rm -f SDIM0001.JPG SDIM0001.thumb.jpg; sync" \
  "$CLI extract SDIM0001.X3F" "dcraw -e SDIM0001.X3F && sync SDIM0001.thumb.jpg ." shell)
read -r thumbnail djpeg_time < <(pair thumbnail 40 "true" "$THUMBNAILER -s 256 SDIM0001.X3F thumbnail.png" \
  "djpeg -scale 1/8 -outfile /dev/null preview.jpg")
read -r thumbnail2 gdk_time < <(pair gdk 40 "true" "$THUMBNAILER -s 256 SDIM0001.X3F thumbnail.png" \
  "gdk-pixbuf-thumbnailer -s 256 preview.jpg gdk.png")
peak=$( { /usr/bin/time -f %M "$THUMBNAILER" -s 256 SDIM0001.X3F thumbnail.png; } 2>&1 )
size=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' thumbnail.png)
rm -f SDIM0001.JPG SDIM0001.thumb.jpg thumbnail.png gdk.png
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo
echo "| work | Tamberlin | the other | ratio | target | within |"
echo "|---|---|---|---|---|---|"
row "tamberlin-cli --version" "$start" "$true_time" "/bin/true" 2
row "extract of one 14 MB file" "$extract" "$dcraw_time" "dcraw -e, then sync" 1
row "thumbnail of it, 256 pixels ($size)" "$thumbnail" "$djpeg_time" "djpeg -scale 1/8 of its preview" 1.2
row "the same thumbnail" "$thumbnail2" "$gdk_time" "gdk-pixbuf-thumbnailer -s 256 of its preview" 1
within16() { [ "$1" -le 16384 ] && echo yes || echo NO; }
echo "| peak memory of the thumbnail | $((peak / 1024)) MiB | | | at most 16 MiB | $(within16 "$peak") |"
echo
echo "Medians of ${ROUNDS} alternating rounds; $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)," \
  "$(uname -sr), files on $(df --output=fstype "$WORK" | tail -1), $(date +%Y-%m-%d);" \
  "load average $load_before before, $load_after after."
