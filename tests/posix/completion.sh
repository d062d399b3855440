#!/usr/bin/env bash
# tamberlin-cli's bash completion as bash runs it on Tab, in a folder of
# the test's own: the commands, each command's options (the very ones its
# --help lists), X3F files and folders where a command takes them.
#
#   completion.sh TAMBERLIN_CLI COMPLETION_FILE
set -uo pipefail
cli=$(realpath "$1") completion=$2
library=/usr/share/bash-completion/bash_completion
[ -f "$library" ] || { echo "bash-completion is not installed"; exit 77; }
source "$library"
source "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir photos 'with space'
touch a.X3F b.x3f c.JPG card.img saved.CMF photos/d.X3F

failed=0 checked=0
offers() { # LINE EXPECTED...: what Tab after LINE offers, sorted
  local line=$1
  shift
  COMP_LINE=$line COMP_POINT=${#line}
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tamberlin_cli tamberlin-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got expected
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  expected=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  checked=$((checked + 1))
  if [ "$got" != "$expected" ]; then
    echo "'$line<Tab>' offers: $got; expected: $expected" >&2
    failed=$((failed + 1))
  fi
}

offers "tamberlin-cli " acquire restore extract extract-dir rescue --help --version
offers "tamberlin-cli ex" extract extract-dir
offers "tamberlin-cli restore " a.X3F b.x3f photos 'with space'
offers "tamberlin-cli extract -o photos " a.X3F b.x3f photos 'with space'
offers "tamberlin-cli extract -o " photos 'with space'
offers "tamberlin-cli extract-dir " photos 'with space'
offers "tamberlin-cli acquire --camf " saved.CMF photos 'with space'
offers "tamberlin-cli rescue --like " a.X3F b.x3f photos 'with space'
offers "tamberlin-cli rescue card" card.img
offers "tamberlin-cli rescue card.img " photos 'with space'
offers "tamberlin-cli rescue --camf saved.CMF card.img ph" photos
offers "tamberlin-cli rescue card.img photos "

# Each command's options are those its --help lists.
for command in acquire restore extract extract-dir rescue; do
  mapfile -t listed < <("$cli" "$command" --help | sed -n '/^Options:/,/^$/p' |
    sed -n 's/^  \(-[^ ]*\).*/\1/p' | tr ',' '\n')
  offers "tamberlin-cli $command -" "${listed[@]}"
done

echo "$checked completions tried: $((checked - failed)) as expected, $failed not"
[ "$failed" -eq 0 ]
