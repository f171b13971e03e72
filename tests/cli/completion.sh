#!/usr/bin/env bash
# The bash completion as bash runs it: `complete -p` shows it bound to brixelon, and its
# function offers, through compgen, what fits the words typed so far.
# Usage: completion.sh COMPLETION-FILE
set -uo pipefail

file=$(realpath "${1:?completion file}")
work=$(mktemp -d "${TMPDIR:-/tmp}/brixelon-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch -- ARCHIV.000 ARCHIV.001 ARCHIV.ZIP "MIT LEER.TXT" -x.txt
mkdir sub
touch sub/BILD.000

# shellcheck source=/dev/null
source "$file"
status=0
bound=$(complete -p brixelon)
[ "$bound" = "complete -F _brixelon brixelon" ] || { echo "FAIL: complete -p gives: $bound" >&2; status=1; }

# What the completion offers for the words given, the last one being completed, sorted and
# joined by "|".
offers() {
  COMP_WORDS=(brixelon "$@")
  COMP_CWORD=$#
  COMP_LINE="brixelon $*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _brixelon brixelon "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd'|'
}

# expect OFFERS WORD...
expect() {
  local wanted=$1 got
  shift
  got=$(offers "$@")
  [ "$got" = "$wanted" ] || { echo "FAIL: brixelon $* offers \"$got\", not \"$wanted\"" >&2; status=1; }
}

expect "-x.txt|ARCHIV.000|ARCHIV.001|ARCHIV.ZIP|MIT LEER.TXT|check|join|split|sub" ""
expect "--help|--version|-h" "-"
expect "join" "j"
expect "split|sub" "s"
expect "ARCHIV.000|ARCHIV.001|ARCHIV.ZIP" "ARCHIV.000" "A"
expect "--|--force|--help|--output=|--version|-h|-o" join "-"
expect "--output=" join "--ou"
expect "ARCHIV.000|ARCHIV.001|ARCHIV.ZIP" join -o "A"
expect "ARCHIV.000|ARCHIV.001|ARCHIV.ZIP" join --output "A"
expect "ARCHIV.000|ARCHIV.001|ARCHIV.ZIP" join --output = "A"
expect "-x.txt|ARCHIV.000|ARCHIV.001|ARCHIV.ZIP|MIT LEER.TXT|sub" join --output =
expect "-x.txt" join -o "-"
expect "ARCHIV.000|ARCHIV.001" join -o ZIEL "ARCHIV.0"
# The target joined to its option.
expect "-oARCHIV.000|-oARCHIV.001|-oARCHIV.ZIP" join "-oA"
expect "-oMIT LEER.TXT" join "-oM"
expect "-osub/" join "-os"
expect "-osub/BILD.000" join "-osub/"
expect "" join -- "-oA"
# An option given once is not offered again; the target of -o is no option, whatever it looks like.
expect "" join --force "--f"
expect "--no-sums" split "--n"
expect "cd650|cd700" split --size "cd"
expect "fat32" split -b "fa"
expect "--directory=" split "--dir"
expect "" split --no-sums "--n"
expect "--|--help|--output=|--version|-h|-o" join --force "-"
expect "--|--help|--version|-h" join -o ZIEL --force ARCHIV.000 "-"
expect "--|--force|--help|--version|-h" join -o ZIEL "-"
expect "--|--force|--help|--version|-h" join -oZIEL "-"
expect "--|--force|--help|--version|-h" join --output = ZIEL "-"
expect "--|--force|--help|--version|-h" join -o --force "-"
expect "sub/BILD.000" join -o ZIEL "sub/"
expect "MIT LEER.TXT" split "M"
expect "-x.txt" split -- "-"
expect "--|--help|--version|-h" check "-"
expect "ARCHIV.000|ARCHIV.001" check ARCHIV.000 "ARCHIV.0"
expect "" --help ""

[ $status -eq 0 ] && echo "completion: commands, options and files as typed"
exit $status
