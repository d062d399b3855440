#!/usr/bin/env bash
# Rescues four 4 GiB FAT32 card images with tamberlin-cli and with PhotoRec
# and prints what each gave back, side by side, as a Markdown table:
#   (a) every file deleted;
#   (b) the first 6 MiB zeroed: partition table, file tables, and the start
#       of the first photo;
#   (c) as (a), with a 4 KiB block zeroed inside five photos: in the header,
#       the preview, the raw data, the camera information, the last block;
#   (d) the last four photos written into the holes that deleted files left
#       on a full card, as a camera does, so that each lies in 3 to 5
#       pieces; then every file deleted.
#   (e) to (i), card histories written first fit, every photo deleted at the
#       end (bench/card_history.py): (e) a sound memo in two pieces that stays,
#       a photo shot around its pieces; (f) stale deleted entries over
#       clusters a text file (that stays) and a larger photo took; (g) and (h)
#       delete a photo and shoot a larger one, twice and three times; (i) two
#       cameras' photos, each shot into the holes the other's left;
#   (x) a 64 GiB exFAT card, sparse, 30 deleted photos spread over it;
#   (j) to (t), the histories cards go through most: (j) live photos in
#       pieces; (k), (l) DP2-layout photos in pieces, live and deleted;
#       (m) to (p) photos in pieces, then the card formatted: mkfs.fat again,
#       its FATs zeroed, its FATs and root zeroed as cameras do, mkfs.exfat;
#       (q) an 8 GiB card with 3,000 JPEGs and 330 photos, 30 re-shot into
#       holes; (r), (s) two partitions, by MBR and by GPT; (t) a flood of
#       51,200 photo starts without an end.
# Then the pace: (d) read through a file capped at 250 MB/s (a FUSE file,
# bench/capped_read.c) against cat through the same file, and read cold on
# this disk against cold cat plus a durable write of as many bytes as the
# rescue wrote.
# Each card (a) to (d) holds 30 generated SD14-like X3F files (and, but for (d), 10
# JPEGs), written in turn as a camera would, on 32 KiB clusters behind a
# partition table at 4 MiB. The rescue is given a good photo of the same
# camera with --like. Names: outputs named as the camera named them, and
# those named so but for the first letter, which a deleted entry loses. The images and everything written live in BENCH_DIR (default
# /var/tmp/tamberlin-rescue) and are removed at the end (KEEP=1 keeps them).
# Installs what it needs; not part of the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-packages.sh "${BUILD_PACKAGES[@]}" dosfstools mtools testdisk dcraw libimage-exiftool-perl time python3 bc \
  libfuse3-dev fuse3 pkg-config exfatprogs fdisk

WORK=${BENCH_DIR:-/var/tmp/tamberlin-rescue}
BUILD=build-bench
cmake --preset bench >/dev/null
nice cmake --build --preset bench >/dev/null
# TAMBERLIN_CLI measures another build of tamberlin-cli on the same cards.
CLI=${TAMBERLIN_CLI:-$PWD/$BUILD/cli/tamberlin-cli}
MAKE=$PWD/$BUILD/bench/make_x3f
HELP=$PWD/bench/rescue_card.py
HISTORY=$PWD/bench/card_history.py
CAPPED=$PWD/$BUILD/capped_read
gcc -O2 -Wall -o "$CAPPED" bench/capped_read.c $(pkg-config --cflags --libs fuse3)

rm -rf "$WORK"
mkdir -p "$WORK/files"
[ "${KEEP:-}" = 1 ] || trap 'rm -rf "$WORK"' EXIT

# The photos, 13 to 17 MB, and the JPEGs, 2 to 4 MB; the same bytes on every run.
# No two photos are of one size, as no two a camera compresses are.
for i in $(seq 1 30); do
  "$MAKE" "$(printf '%s/files/SDIM%04d.X3F' "$WORK" "$i")" $(((13 + i % 5) * 1024 + i * 37))K --seed "$i"
done
for i in $(seq 1 10); do
  "$HELP" jpeg "$(printf '%s/files/IMG_%04d.JPG' "$WORK" "$i")" $(((2 + i % 3) << 20)) "$i"
done
# The larger photos shot into holes, a second camera's (laid out as the
# DP2 lays its sections, the larger ones last), and a sound memo.
for i in $(seq 31 36); do
  "$MAKE" "$(printf '%s/files/SDIM%04d.X3F' "$WORK" "$i")" $((18 * 1024 + i * 37))K --seed "$i"
done
for i in $(seq 1 16); do
  "$MAKE" "$(printf '%s/files/DP2_%04d.X3F' "$WORK" "$i")" $(((i < 14 ? 11 + i % 3 : 16) * 1024 + i * 37))K \
    --seed $((100 + i)) --model "SIGMA DP2" --layout dp2
done
"$HELP" jpeg "$WORK/files/MEMO.WAV" $((3 << 20)) 77
# The camera-info file for the restores, from a good photo.
"$CLI" acquire --camf "$WORK/X3F.CMF" "$WORK/files/SDIM0001.X3F" >/dev/null

OFFSET=$((4 << 20))
formatted() { # formatted IMAGE: an empty card with the camera's folder
  truncate -s 4G "$1"
  "$HELP" mbr "$1" $((OFFSET / 512))
  mkfs.vfat -F 32 -s 64 -n CARD --offset $((OFFSET / 512)) "$1" $(((4 << 30) / 1024 - OFFSET / 1024)) >/dev/null
  mmd -i "$1@@$OFFSET" ::/DCIM ::/DCIM/100SIGMA
}
card() { # card IMAGE: a fresh card with every file on it, in the camera's order
  local image=$1
  formatted "$image"
  for i in $(seq 1 30); do
    mcopy -i "$image@@$OFFSET" "$(printf '%s/files/SDIM%04d.X3F' "$WORK" "$i")" ::/DCIM/100SIGMA/
    if [ $((i % 3)) -eq 0 ]; then
      mcopy -i "$image@@$OFFSET" "$(printf '%s/files/IMG_%04d.JPG' "$WORK" $((i / 3)))" ::/DCIM/100SIGMA/
    fi
  done
}
deleted() { mdel -i "$1@@$OFFSET" '::/DCIM/100SIGMA/*'; }
# (d): photos 1-26 with a 5 or 6 MB file after every second one, the rest of
# the card filled, those files deleted, photos 27-30 written into their
# holes, then everything deleted.
card_in_pieces() {
  local image=$1 i free
  formatted "$image"
  for i in $(seq 1 26); do
    mcopy -i "$image@@$OFFSET" "$(printf '%s/files/SDIM%04d.X3F' "$WORK" "$i")" ::/DCIM/100SIGMA/
    if [ $((i % 2)) -eq 0 ]; then
      "$HELP" jpeg "$WORK/hole.jpg" $(((5 + i % 4 / 2) << 20)) "$((100 + i))"
      mcopy -i "$image@@$OFFSET" "$WORK/hole.jpg" "$(printf '::/DCIM/100SIGMA/IMG_%04d.JPG' "$i")"
    fi
  done
  # The card full: new files can go only where deleted ones were.
  free=$(minfo -i "$image@@$OFFSET" 2>/dev/null | sed -n 's/^free clusters=//p')
  truncate -s $((free * 32768)) "$WORK/fill"
  mcopy -i "$image@@$OFFSET" "$WORK/fill" ::/FILL.BIN
  rm -f "$WORK/fill" "$WORK/hole.jpg"
  mdel -i "$image@@$OFFSET" '::/DCIM/100SIGMA/IMG_*.JPG'
  for i in $(seq 27 30); do
    mcopy -i "$image@@$OFFSET" "$(printf '%s/files/SDIM%04d.X3F' "$WORK" "$i")" ::/DCIM/100SIGMA/
  done
  mdel -i "$image@@$OFFSET" ::/FILL.BIN
}
# how many pieces each of photos 27-30 lies in, e.g. "4 3 3 4"
pieces() {
  local i
  for i in $(seq 27 30); do
    mshowfat -i "$1@@$OFFSET" "$(printf '::/DCIM/100SIGMA/SDIM%04d.X3F' "$i")" | grep -o '<' | wc -l
  done | tr '\n' ' '
}
# where NAME's first byte lies on the card (before it is deleted)
where() {
  read -r first cluster < <("$HELP" data-start "$1" "$OFFSET")
  local start
  start=$(mshowfat -i "$1@@$OFFSET" "::/DCIM/100SIGMA/$2" | sed -n 's/.*<\([0-9]*\).*/\1/p')
  echo $((first + (start - 2) * cluster))
}
zero4k() { dd if=/dev/zero of="$1" bs=4096 seek=$(($2 / 4096)) count=1 conv=notrunc status=none; }

# name scenario: makes $WORK/NAME.img; DAMAGED lists the photos damaged on purpose
DAMAGED=()
scenario() {
  local image=$WORK/$1.img
  DAMAGED=()
  if [ "$1" = d ]; then
    card_in_pieces "$image"
    echo "(d) photos 27-30 lie in $(pieces "$image")pieces" >&2
    deleted "$image"
    return
  fi
  card "$image"
  case $1 in
  a) deleted "$image" ;;
  b) dd if=/dev/zero of="$image" bs=1M count=6 conv=notrunc status=none
     DAMAGED=(SDIM0001.X3F) ;;
  c) local f at
     f=SDIM0003.X3F; at=$(where "$image" $f); zero4k "$image" "$at"                          # header
     f=SDIM0009.X3F; at=$(where "$image" $f); zero4k "$image" $((at + 65536))                # preview
     f=SDIM0015.X3F; at=$(where "$image" $f); zero4k "$image" $((at + (7 << 20)))            # raw data
     f=SDIM0021.X3F; at=$(where "$image" $f)
     zero4k "$image" $((at + $("$HELP" section "$WORK/files/$f" CAMF)))                      # camera information
     f=SDIM0027.X3F; at=$(where "$image" $f)
     zero4k "$image" $((at + $(stat -c %s "$WORK/files/$f") - 1))                              # last block
     DAMAGED=(SDIM0003.X3F SDIM0009.X3F SDIM0015.X3F SDIM0021.X3F SDIM0027.X3F)
     deleted "$image" ;;
  esac
}

seconds() { /usr/bin/time -f '%e %M' -o "$WORK/time" "$@" >"$WORK/log" 2>&1 || true; tail -1 "$WORK/time"; }
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
ROUNDS=${ROUNDS:-3}

echo "| card | tool | X3F files found | byte-identical | of the intact | dcraw -i | exiftool -JpgFromRaw | damaged: readable or preview | names: exact / but the first letter | time | time / cat | peak memory |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
for s in ${SCENARIOS:-a b c d}; do
  scenario $s
  image=$WORK/$s.img
  cat "$image" >/dev/null
  load_before=$(load)
  # cat and the rescue in turn, ROUNDS times each: the medians are compared.
  cats=() ours=()
  for round in $(seq 1 "$ROUNDS"); do
    read -r t _ < <(seconds sh -c "cat '$image' > /dev/null")
    cats+=("$t")
    rm -rf "$WORK/ours"
    read -r t ours_kb < <(seconds nice "$CLI" rescue --camf "$WORK/X3F.CMF" --like "$WORK/files/SDIM0001.X3F" \
      "$image" "$WORK/ours")
    ours+=("$t")
  done
  cat_time=$(median "${cats[@]}")
  ours_time=$(median "${ours[@]}")
  cp "$WORK/log" "$WORK/ours-$s.log"
  read -r found identical intact dcraw exif previews ok named letter < <("$HELP" check "$WORK/files" "$WORK/ours" "${DAMAGED[@]}")
  echo "| ($s) | tamberlin-cli rescue | $found | $identical | $intact of $((30 - ${#DAMAGED[@]})) | $dcraw | $exif | $ok of ${#DAMAGED[@]} ($previews as preview) | $named / $letter of 30 | ${ours_time} s | $(echo "scale=2; $ours_time / $cat_time" | bc) | $((ours_kb / 1024)) MiB |"

  rm -rf "$WORK/photorec" && mkdir -p "$WORK/photorec"
  read -r rec_time rec_kb < <(cd "$WORK" && seconds nice photorec /log /d "$WORK/photorec/recup" /cmd "$image" \
    partition_none,fileopt,everything,disable,x3f,enable,jpg,enable,search)
  read -r found identical intact dcraw exif previews ok named letter < <("$HELP" check "$WORK/files" "$WORK/photorec" "${DAMAGED[@]}")
  echo "| ($s) | photorec | $found | $identical | $intact of $((30 - ${#DAMAGED[@]})) | $dcraw | $exif | $ok of ${#DAMAGED[@]} | $named / $letter of 30 | ${rec_time} s | $(echo "scale=2; $rec_time / $cat_time" | bc) | $((rec_kb / 1024)) MiB |"
  echo "| ($s) | cat IMAGE > /dev/null | | | | | | | | ${cat_time} s | 1.00 | |"
  echo "($s) load before: $load_before, after: $(load); rescue times ${ours[*]}, cat times ${cats[*]}; rescue / photorec: $(echo "scale=2; $ours_time / $rec_time" | bc)" >&2
  [ "${KEEP:-}" = 1 ] || rm -rf "$WORK/ours" "$WORK/photorec" "$image"
done
echo
echo "Targets: (a) 30 of 30 byte-identical; (b) 29 of 29 intact; (c) 25 of 25 untouched byte-identical and 5 of 5"
echo "damaged readable or a preview, the one whose header was zeroed readable by dcraw and exiftool; (d) 30 of 30"
echo "byte-identical; names in (a), (c) and (d) for every photo; time at most 1.1 times cat and half of PhotoRec's;"
echo "memory at most 64 MiB."

# The card histories and the 64 GiB exFAT card: per card, the photos whose
# bytes are on it, those that came back byte-identical, those labelled
# unsure, those lost, with what each tool said at their place, and the
# outputs whose label claims bytes they do not have. Each history is also
# read through the 250 MB/s file and cold from this disk (PACE=1).
capped() { # capped IMAGE: seconds of cat through the capped file, then of the rescue
  mkdir -p "$WORK/mnt"
  "$CAPPED" "$1" 250000000 "$WORK/mnt" -o max_read=1048576
  local c t
  read -r c _ < <(seconds sh -c "cat '$WORK/mnt/card.img' > /dev/null")
  rm -rf "$WORK/ours"
  read -r t _ < <(seconds "$CLI" rescue --camf "$WORK/X3F.CMF" "$WORK/mnt/card.img" "$WORK/ours")
  fusermount3 -u "$WORK/mnt"
  echo "$c $t"
}
cold() { # cold IMAGE: seconds of cold cat plus a durable write of what the rescue wrote, then of the rescue
  local c w t written
  rm -rf "$WORK/ours"
  "$CLI" rescue --camf "$WORK/X3F.CMF" "$1" "$WORK/ours" >/dev/null 2>&1 || true
  written=$(du -sb "$WORK/ours" | cut -f1)
  dd if="$1" iflag=nocache count=0 status=none
  read -r c _ < <(seconds sh -c "cat '$1' > /dev/null")
  read -r w _ < <(seconds dd if=/dev/zero of="$WORK/durable" bs=4M count=$(((written + (4 << 20) - 1) / (4 << 20))) conv=fsync status=none)
  rm -f "$WORK/durable"
  dd if="$1" iflag=nocache count=0 status=none
  rm -rf "$WORK/ours"
  read -r t _ < <(seconds "$CLI" rescue --camf "$WORK/X3F.CMF" "$1" "$WORK/ours")
  echo "$c $(echo "$c + $w" | bc) $t"
}
echo
echo "| card | tool | photos on the card | byte-identical | labelled unsure | lost | honestly labelled | time | time / cat | peak memory | capped: rescue / cat | cold: rescue / (cat + write) |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
for s in ${LAYOUTS:-e f g h i x j k l m n o p q r s t}; do
  image=$WORK/$s.img
  case $s in
  x) "$HISTORY" exfat "$image" "$WORK/files" ;;
  q) MAKE_X3F=$MAKE "$HISTORY" busy "$image" "$WORK/files" ;;
  t) "$HISTORY" flood "$image" "$WORK/files" ;;
  *) "$HISTORY" fat32 "$s" "$image" "$WORK/files" ;;
  esac
  cat "$image" >/dev/null # from the page cache, as (a) to (d)
  read -r cat_time _ < <(seconds sh -c "cat '$image' > /dev/null")
  rm -rf "$WORK/ours"
  read -r ours_time ours_kb < <(seconds nice "$CLI" rescue --camf "$WORK/X3F.CMF" --like "$WORK/files/SDIM0001.X3F" \
    "$image" "$WORK/ours")
  cp "$WORK/log" "$WORK/ours-$s.log"
  "$HISTORY" verify "$image" "$WORK/ours" "$WORK/ours-$s.log" >"$WORK/verify-$s"
  read -r on identical unsure lost wrong outputs <"$WORK/verify-$s"
  pace="| |"
  if [ "${PACE:-1}" = 1 ] && [ "$s" != x ]; then
    read -r cc ct < <(capped "$image")
    read -r c cw t < <(cold "$image")
    pace="| $ct / $cc s = $(echo "scale=3; $ct / $cc" | bc) | $t / $cw s = $(echo "scale=3; $t / $cw" | bc) (cold cat $c s) |"
  fi
  echo "| ($s) | tamberlin-cli rescue | $on | $identical | $unsure | $lost | $((outputs - wrong)) of $outputs | ${ours_time} s | $(echo "scale=2; $ours_time / $cat_time" | bc) | $((ours_kb / 1024)) MiB $pace"
  sed -n "s/^  \(lost\|wrong\) /  ($s, ours) \1 /p" "$WORK/verify-$s" >&2
  if [ "$s" = x ]; then
    # PhotoRec cannot tell where a photo ends among the zeros of a sparse
    # card and writes each X3F it finds as 2.29 GB: 68 GB for this card,
    # more than most disks running this have free.
    echo "| ($s) | photorec | $on | not run: it writes each photo found as 2.29 GB | | | | | | | | |"
    echo "| ($s) | cat IMAGE > /dev/null | | | | | | ${cat_time} s | 1.00 | | | |"
    [ "${KEEP:-}" = 1 ] || rm -rf "$WORK/ours" "$image" "$image.photos"
    continue
  fi
  rm -rf "$WORK/photorec" && mkdir -p "$WORK/photorec"
  read -r rec_time rec_kb < <(cd "$WORK" && seconds nice photorec /log /d "$WORK/photorec/recup" /cmd "$image" \
    partition_none,fileopt,everything,disable,x3f,enable,jpg,enable,search)
  "$HISTORY" verify "$image" "$WORK/photorec" >"$WORK/verify-rec-$s"
  read -r on identical unsure lost wrong outputs <"$WORK/verify-rec-$s"
  sed -n "s/^  lost /  ($s, photorec) lost /p" "$WORK/verify-rec-$s" >&2
  echo "| ($s) | photorec | $on | $identical | | $lost | | ${rec_time} s | $(echo "scale=2; $rec_time / $cat_time" | bc) | $((rec_kb / 1024)) MiB | | |"
  echo "| ($s) | cat IMAGE > /dev/null | | | | | | ${cat_time} s | 1.00 | | | |"
  echo "($s) load $(load)" >&2
  [ "${KEEP:-}" = 1 ] || rm -rf "$WORK/ours" "$WORK/photorec" "$image" "$image.photos"
done

# The pace. Through a card reader the card is what is slow: read through a
# file capped at 250 MB/s, the rescue against cat through the same file.
# On a fast disk, read cold: the rescue against cold cat plus a durable
# write of as many bytes as the rescue wrote (reading and writing overlap).
if [ "${PACE:-1}" = 1 ]; then
  "$HISTORY" fat32 g "$WORK/pace.img" "$WORK/files"
  mkdir -p "$WORK/mnt"
  "$CAPPED" "$WORK/pace.img" 250000000 "$WORK/mnt" -o max_read=1048576
  trap 'fusermount3 -u "$WORK/mnt" 2>/dev/null || true; [ "${KEEP:-}" = 1 ] || rm -rf "$WORK"' EXIT
  caps=() oursc=()
  for round in $(seq 1 "$ROUNDS"); do
    read -r t _ < <(seconds sh -c "cat '$WORK/mnt/card.img' > /dev/null")
    caps+=("$t")
    rm -rf "$WORK/ours"
    read -r t _ < <(seconds "$CLI" rescue --camf "$WORK/X3F.CMF" "$WORK/mnt/card.img" "$WORK/ours")
    oursc+=("$t")
  done
  fusermount3 -u "$WORK/mnt"
  cap_cat=$(median "${caps[@]}") cap_ours=$(median "${oursc[@]}")
  echo
  echo "| pace | the rescue | against | ratio | target |"
  echo "|---|---|---|---|---|"
  echo "| read through a file capped at 250 MB/s | ${cap_ours} s | cat through it: ${cap_cat} s | $(echo "scale=3; $cap_ours / $cap_cat" | bc) | at most 1.05 |"
  written=$(du -sb "$WORK/ours" | cut -f1)
  colds=() oursf=()
  for round in $(seq 1 "$ROUNDS"); do
    dd if="$WORK/pace.img" iflag=nocache count=0 status=none
    read -r c _ < <(seconds sh -c "cat '$WORK/pace.img' > /dev/null")
    read -r w _ < <(seconds dd if=/dev/zero of="$WORK/durable" bs=4M count=$(((written + (4 << 20) - 1) / (4 << 20))) conv=fsync status=none)
    rm -f "$WORK/durable"
    colds+=("$(echo "$c + $w" | bc)")
    dd if="$WORK/pace.img" iflag=nocache count=0 status=none
    rm -rf "$WORK/ours"
    read -r t _ < <(seconds "$CLI" rescue --camf "$WORK/X3F.CMF" "$WORK/pace.img" "$WORK/ours")
    oursf+=("$t")
  done
  cold=$(median "${colds[@]}") fast=$(median "${oursf[@]}")
  echo "| read cold from this disk, $((written / 1000000)) MB written | ${fast} s | cold cat + a durable write: ${cold} s | $(echo "scale=3; $fast / $cold" | bc) | at most 1.0 |"
  echo "(pace) capped: rescue ${oursc[*]}, cat ${caps[*]}; cold: rescue ${oursf[*]}, cat + write ${colds[*]}; load $(load)" >&2
fi
