#!/usr/bin/env bash
# tamberlin-cli's Windows build, under Wine, and its Linux build run the same
# commands on the same files: made ones, and the real sample files when
# they are there (only read, from a folder of this test's own). Every file
# they write and every line they print must be the same, but for the
# Windows line ends and separators.
#
#   same-bytes.sh LINUX_CLI WINDOWS_CLI MAKE_FIXTURES_EXE [SAMPLES_FOLDER]
set -euo pipefail
linux_cli=$1 windows_cli=$2 make_fixtures=$3 samples=${4:-}
wine=${WINELOADER:-/usr/lib/wine/wine64}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
# Wine shows the Unix root as drive Z:.
"$wine" "$make_fixtures" "Z:${work//\//\\}\\in" </dev/null
compared=0
if [ -n "$samples" ] && [ -d "$samples" ]; then
  for sample in "$samples"/*.[xX]3[fF]; do
    [ -f "$sample" ] && cp "$sample" "$work/in/sample-$(basename "$sample")" && compared=$((compared + 1))
  done
fi

mapfile -t inputs < <(ls "$work/in")
run_side() { # SIDE COMMAND...: every command on every file, in SIDE's folder
  local side=$1
  shift
  cp -r "$work/in" "$work/$side"
  (
    cd "$work/$side"
    "$@" acquire --camf saved.CMF good.X3F || true
    for file in "${inputs[@]}"; do
      "$@" extract "$file" || true
      "$@" restore --camf saved.CMF "$file" || true
      "$@" acquire --camf "$file.CMF" "$file" || true
    done
    "$@" extract-dir . || true
    "$@" rescue card.img rescued || true
  ) </dev/null >"$work/$side.out" 2>"$work/$side.err"
}
run_side linux "$linux_cli"
run_side windows "$wine" "$windows_cli"

# The Windows build ends lines with CR LF and writes '\' where Linux writes '/'.
sed -i 's/\r$//; s|\\|/|g' "$work/windows.out" "$work/windows.err"
status=0
diff -r "$work/linux" "$work/windows" || status=1
diff "$work/linux.out" "$work/windows.out" || status=1
diff "$work/linux.err" "$work/windows.err" || status=1
files=$(find "$work/linux" -type f | wc -l)
echo "$files files compared ($compared real samples among the inputs); $(wc -l <"$work/linux.out") outcome lines"
[ "$files" -gt 20 ] || { echo "too few files were written to compare" >&2; status=1; }
exit $status
