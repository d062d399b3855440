#!/usr/bin/env bash
# tamberlin-cli's --help, and each command's, against the source of its man
# page (scdoc): every line that --help prints is said in the man page too,
# in the same words however the lines break, and every option that the man
# page names is one that --help knows.
#
#   man-says-what-help-says.sh TAMBERLIN_CLI PAGE.scd
set -euo pipefail
cli=$1 page=$2

# The page's text without scdoc's marks, on one line.
man=$(sed -e 's/\\_/\x01/g; s/[*_]//g; s/\x01/_/g' "$page" | tr '\n\t' '  ' | sed 's/  */ /g')

checked=0 missing=0
said() { # TEXT: the man page says it
  local text
  text=$(sed -e 's/^ *//; s/ *$//; s/  */ /g' <<<"$1")
  [ -n "$text" ] || return 0
  checked=$((checked + 1))
  if ! grep -qF -- "$text" <<<"$man"; then
    echo "$page does not say what ${command:-tamberlin-cli} --help says: $text" >&2
    missing=$((missing + 1))
  fi
}

helps=""
for command in "" acquire restore extract extract-dir rescue; do
  # An option's or a command's description broken over lines, as one.
  help=$("$cli" $command --help | awk '
    /^                    +[^ ]/ && item { sub(/^ +/, " "); line = line $0; next }
    { if (started) print line; line = $0; started = 1; item = ($0 ~ /^  [^ ]/) }
    END { if (started) print line }')
  helps+="$help"$'\n'
  section=text
  while IFS= read -r line; do
    case $line in
    "Usage:"* | "Camera-info file by default:"*) continue ;;
    "Options:" | "Arguments:") section=items && continue ;;
    "Commands:") section=commands && continue ;;
    "") section=text && continue ;;
    esac
    case $section in
    items)
      # "  -o,--output-dir DIR    write into DIR": the option as the page
      # writes it, then what it does.
      name=$(sed -e 's/^  \(.*[^ ]\)   *.*$/\1/; s/,--/, --/; s/\.\.\.$//' <<<"$line")
      said "$name $(sed -e 's/^  .*[^ ]   *//' <<<"$line")"
      ;;
    commands) said "$(sed -e 's/^  [^ ]*  *//' <<<"$line")" ;;
    text) said "$line" ;;
    esac
  done <<<"$help"
done
command=""

# Nothing in the page that the program does not know.
for option in $(grep -o -- '--[a-z][a-z-]*' "$page" | sort -u); do
  checked=$((checked + 1))
  if ! grep -qF -- "$option" <<<"$helps"; then
    echo "$page names $option, which tamberlin-cli --help does not know" >&2
    missing=$((missing + 1))
  fi
done

echo "$checked lines and options of --help compared with $page: $missing not the same"
[ "$missing" -eq 0 ]
