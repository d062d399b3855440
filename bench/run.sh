#!/usr/bin/env bash
# Times Tamberlin against the tools that do the same work, on generated files:
#   restore of a 1 GiB file whose directory is cut off  vs  dd conv=fsync, a copy
#                                                           that is on the disk too
#   extract of one 14 MB SD14-like file                 vs  dcraw -e
#   extract-dir on a folder of 200 such files           vs  exiftool -b -JpgFromRaw -w
#   extract and acquire on a zero-filled 1 GiB file     vs  cat file > /dev/null
# and, alone, extract-dir over 20 zero-filled 14 MB files, the peak memory
# of the 1 GiB restore and of a restore of 256 MiB of nothing but "SECi".
# Both sides of a pair run in the same rounds, alternately; the medians and
# their ratio are printed as a Markdown table. Installs what it needs; not
# part of the test suite.
#
#   bench/run.sh            ROUNDS=5 RUNS=... BENCH_DIR=... to change the defaults
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-packages.sh "${BUILD_PACKAGES[@]}" dcraw libimage-exiftool-perl hyperfine time python3

ROUNDS=${ROUNDS:-5}
WORK=${BENCH_DIR:-/var/tmp/tamberlin-bench}
BUILD=build-bench

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
CLI=$PWD/$BUILD/cli/tamberlin-cli
MAKE=$PWD/$BUILD/bench/make_x3f

# The inputs: the same bytes on every run, made once, and again whenever
# the generator changes.
mkdir -p "$WORK"
stamp=$(sha256sum bench/make_x3f.cpp | cut -c1-16)
[ "$(cat "$WORK/generator" 2>/dev/null)" = "$stamp" ] || rm -rf "$WORK/restore" "$WORK/one" "$WORK/folder"
echo "$stamp" >"$WORK/generator"
mkdir -p "$WORK/restore" "$WORK/one" "$WORK/folder" "$WORK/zeros" "$WORK/zerofolder" "$WORK/ids"
make_once() { [ -f "$1" ] && [ "$(stat -c %s "$1")" = "$(numfmt --from=iec "$2")" ] || "$MAKE" "$@"; }
make_once "$WORK/restore/big.X3F" 1G --seed 1 --cut-directory
make_once "$WORK/one/SDIM0001.X3F" 14M --seed 2
for i in $(seq 1 200); do
  make_once "$(printf '%s/folder/SDIM%04d.X3F' "$WORK" "$i")" 14M --seed $((100 + i))
done
# What a failing card leaves: files of zeros, written out (not sparse); and
# a file of nothing but identifiers, made to be hostile.
fill_once() { # FILE SIZE COMMAND...: FILE is the first SIZE bytes COMMAND writes
  local file=$1 size=$2
  shift 2
  [ -f "$file" ] && [ "$(stat -c %s "$file")" = "$(numfmt --from=iec "$size")" ] || { "$@" | head -c "$size" >"$file" || true; }
}
fill_once "$WORK/zeros/zero.X3F" 1G cat /dev/zero
for i in $(seq 1 20); do
  fill_once "$(printf '%s/zerofolder/ZERO%02d.X3F' "$WORK" "$i")" 14M cat /dev/zero
done
fill_once "$WORK/ids/ids.X3F" 256M bash -c 'yes SECi | tr -d "\n"'
printf 'SECc0123456789ab' >"$WORK/ids/camf.CMF"
cat "$WORK"/restore/big.X3F "$WORK"/one/*.X3F "$WORK"/folder/*.X3F "$WORK"/zeros/zero.X3F \
  "$WORK"/zerofolder/*.X3F "$WORK"/ids/ids.X3F >/dev/null # into the page cache

source bench/pairs.sh

cd "$WORK"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# Each run starts with nothing left to write back from the one before. Both
# sides of the restore row end with their file on the disk.
read -r restore dd_time < <(pair restore 3 "rm -f restore/big_restored.X3F restore/out.X3F; sync" \
  "$CLI restore restore/big.X3F" "dd if=restore/big.X3F of=restore/out.X3F bs=8M conv=fsync status=none")
# Tamberlin's preview is on the disk when it says so; dcraw's is too, once
# it and its folder are synced.
read -r extract dcraw_time < <(pair extract 40 "rm -f one/SDIM0001.JPG one/SDIM0001.thumb.jpg; sync" \
  "$CLI extract one/SDIM0001.X3F" "dcraw -e one/SDIM0001.X3F && sync one/SDIM0001.thumb.jpg one" shell)
read -r folder exif_time < <(pair folder 1 "rm -f folder/*.JPG; sync" \
  "$CLI extract-dir folder" "exiftool -q -b -JpgFromRaw -w %d%f.JPG folder")
# A zero-filled file holds nothing to extract or acquire: both end in
# failure, after reading the whole file.
read -r zero_extract zero_cat < <(FAILING=1 pair zero_extract 3 "true" \
  "$CLI extract zeros/zero.X3F" "cat zeros/zero.X3F > /dev/null" shell)
read -r zero_acquire zero_cat2 < <(FAILING=1 pair zero_acquire 3 "true" \
  "$CLI acquire --camf zeros/none.CMF zeros/zero.X3F" "cat zeros/zero.X3F > /dev/null" shell)
read -r zero_folder _ < <(FAILING=1 pair zero_folder 3 "true" "$CLI extract-dir zerofolder" "true")
rm -f restore/big_restored.X3F restore/out.X3F one/*.JPG one/*.jpg folder/*.JPG zeros/*.JPG zerofolder/*.JPG
# Both sides did the same work: the same 200 JPEG files, byte for byte.
rm -rf check && mkdir check
exiftool -q -q -b -JpgFromRaw -w check/%f.JPG folder
"$CLI" extract-dir folder >/dev/null
same=$(for f in check/*.JPG; do cmp -s "$f" "folder/${f#check/}" && echo same; done | grep -c same || true)
rm -rf check folder/*.JPG
[ "$same" = 200 ] || { echo "exiftool and Tamberlin disagree on $((200 - same)) of the 200 previews" >&2; exit 1; }
dcraw -e one/SDIM0001.X3F && "$CLI" extract one/SDIM0001.X3F >/dev/null
cmp -s one/SDIM0001.thumb.jpg one/SDIM0001.JPG || { echo "dcraw and Tamberlin disagree on the preview" >&2; exit 1; }
rm -f one/*.JPG one/*.jpg
peak=$( { /usr/bin/time -f %M "$CLI" restore restore/big.X3F >/dev/null; } 2>&1 )
rm -f restore/big_restored.X3F
ids_peak=$( { /usr/bin/time -f %M "$CLI" restore --camf ids/camf.CMF ids/ids.X3F >/dev/null; } 2>&1 )
rm -f ids/ids_restored.X3F
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
# Without a display, the desktop program draws offscreen.
desktop=$(QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$OLDPWD/$BUILD/bench/gui_restore" restore/big.X3F 2>/dev/null)
rm -f restore/big_restored.X3F

echo
echo "| work | Tamberlin | the other | ratio | target | within |"
echo "|---|---|---|---|---|---|"
row "restore of a 1 GiB file, directory cut off" "$restore" "$dd_time" "dd bs=8M conv=fsync" 1.25
row "extract of one 14 MB file" "$extract" "$dcraw_time" "dcraw -e, then sync" 1
row "extract-dir on 200 files of 14 MB" "$folder" "$exif_time" "exiftool -b -JpgFromRaw -w" 0.25
row "extract of a zero-filled 1 GiB file" "$zero_extract" "$zero_cat" "cat file > /dev/null" 2
row "acquire of a zero-filled 1 GiB file" "$zero_acquire" "$zero_cat2" "cat file > /dev/null" 2
python3 - "$zero_folder" <<'PY'
import sys
t = float(sys.argv[1])
print(f"| extract-dir on 20 zero-filled files of 14 MB | {t * 1000:.2f} ms | | | under 1 s | {'yes' if t < 1 else 'NO'} |")
PY
within16() { [ "$1" -le 16384 ] && echo yes || echo NO; }
echo "| peak memory of the 1 GiB restore | $((peak / 1024)) MiB | | | at most 16 MiB | $(within16 "$peak") |"
echo "| peak memory of a restore of 256 MiB of \"SECi\" | $((ids_peak / 1024)) MiB | | | at most 16 MiB | $(within16 "$ids_peak") |"
echo
echo "The desktop program's File > Restore of the same 1 GiB file: $desktop."
echo
echo "Medians of ${ROUNDS} alternating rounds; $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)," \
  "$(uname -sr), files on $(df --output=fstype "$WORK" | tail -1), $(date +%Y-%m-%d);" \
  "load average $load_before before, $load_after after."
