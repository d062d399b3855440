#!/usr/bin/env bash
# The preview tamberlin-cli extracts from each real sample file is the one
# exiftool and dcraw extract, byte for byte: the full-size preview where a
# file carries two. The samples are only read, from a folder of this
# test's own; where they or the checkers are missing, the test is skipped.
#
#   previews-match-exiftool.sh CLI SAMPLES_FOLDER
set -euo pipefail
cli=$1 samples=$2
skip=77

if [ ! -d "$samples" ]; then
  echo "skipped: no sample files at $samples"
  exit $skip
fi
for tool in exiftool dcraw; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit $skip; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
compared=0
for sample in "$samples"/*.[xX]3[fF]; do
  [ -f "$sample" ] || continue
  name=$(basename "$sample")
  cp "$sample" "$work/$name"
  exiftool -b -JpgFromRaw "$work/$name" >"$work/exiftool.jpg"
  if [ ! -s "$work/exiftool.jpg" ]; then
    said=$("$cli" extract "$work/$name" || true)
    [[ "$said" == *": Jpeg Not Found" ]] || { echo "$name: exiftool finds no preview, but: $said" >&2; exit 1; }
    echo "$name: no preview, as exiftool says"
    continue
  fi
  "$cli" extract "$work/$name" >/dev/null
  jpeg="$work/${name%.*}.JPG"
  cmp "$jpeg" "$work/exiftool.jpg" || { echo "$name: not exiftool's preview" >&2; exit 1; }
  dcraw -e -c "$work/$name" | cmp - "$jpeg" || { echo "$name: not dcraw's preview" >&2; exit 1; }
  echo "$name: $(stat -c %s "$jpeg") bytes, as exiftool and dcraw extract it"
  compared=$((compared + 1))
done
[ "$compared" -gt 0 ] || { echo "skipped: no sample carries a preview"; exit $skip; }
