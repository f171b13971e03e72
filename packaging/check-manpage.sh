#!/usr/bin/env bash
# A man page as its readers get it: mandoc's lint, and man's own rendering at several widths,
# which must give no warning, no doubled backslash of a broken escape, no hyphenated
# "brix-elon", and the section of the files once.
# Usage: check-manpage.sh PAGE FILES-SECTION-HEADING
set -uo pipefail
page=$(realpath "${1:?man page}")
files_heading=${2:?heading of the files section}
for tool in mandoc man; do
    command -v $tool >/dev/null || { echo "$tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

mandoc -Tlint -Wstyle "$page" || fail "mandoc -Tlint"
for width in 64 72 80 100 132; do
    MANWIDTH=$width LC_ALL=C.UTF-8 LANGUAGE= man --warnings -E UTF-8 -l "$page" >"$work/text" 2>"$work/warnings"
    [ ! -s "$work/warnings" ] || fail "man at $width columns warns: $(cat "$work/warnings")"
    grep -nF '\\' "$work/text" && fail "a doubled backslash at $width columns"
    grep -nE 'brix(‐|-)$' "$work/text" && fail "the name hyphenated at $width columns"
    [ "$(grep -c "^$files_heading\$" "$work/text")" = 1 ] || fail "not one section $files_heading at $width columns"
done
[ $status = 0 ] && echo "$(basename "$page"): no warnings, escapes shown as meant, the name whole, one $files_heading"
exit $status
