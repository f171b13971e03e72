#!/usr/bin/env bash
# What a screen reader learns of the windows through AT-SPI, read as an AT-SPI tree dump: in a
# session bus of its own (dbus-run-session), with accessibility switched on as a screen reader
# switches it on, under Xvfb and openbox. The drive box gives its current volume as its value
# and its pop-up list has a name; the directory entries carry their level; names with control
# characters are told written out, as the lists show them; and only the control that has the
# focus says so: the drive box as the split dialog opens, the directory list after Tab, the
# selected files when the windows are opened with files.
# Usage: accessibility.sh PROGRAM TREE-DUMP
set -uo pipefail

program=$(realpath "${1:?program}")
tree_dump=$(realpath "${2:?tree dump}")

if [ -z "${BRIXELON_OWN_BUS:-}" ]; then
    command -v dbus-run-session >/dev/null || { echo "FAIL: dbus-run-session is missing (scripts/setup installs it)" >&2; exit 1; }
    BRIXELON_OWN_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/brixelon-atspi.XXXXXX")
source "$(dirname "$0")/xserver.sh"
trap end_x_session EXIT

require_tools Xvfb xdotool xprop openbox dbus-send
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is missing (scripts/setup installs it)"
# As a screen reader does: the accessibility bus started, and told that it is wanted.
if ! dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >"$work/bus.log" 2>&1; then
    echo "SKIP: no accessibility bus can be started here: $(cat "$work/bus.log")"
    exit 77
fi
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null ||
    fail "could not switch accessibility on"

start_xvfb 1024x768
mkdir "$work/files" && mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
start_openbox

files=$(realpath "$work/files")
head -c 1500000 /dev/urandom >"$files/QUELLE.BIN"
"$program" split "$files/QUELLE.BIN" >"$work/program.log" 2>&1 || fail "the command line could not split QUELLE.BIN"
printf 'x' >"$files/zwei"$'\n'"zeilen.txt"
mkdir "$files/unter"

visible_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
window_shown() { [ -n "$(visible_window "$1")" ]; }
await_window() {
    wait_until 20 window_shown "$1" || fail "window \"$1\" did not appear"
    visible_window "$1"
}
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
await_focus() { wait_until 10 has_focus "$1" || fail "$2 did not get the keyboard focus"; }

# The tree as a screen reader reads it now, kept in $work/tree.txt.
read_tree() { timeout 20 /usr/bin/python3 "$tree_dump" Brixelon >"$work/tree.txt" 2>"$work/tree.log"; }
# The objects that say they have the focus: role and name, one a line.
focused() { grep '\[[a-z ]*focused' "$work/tree.txt" | sed 's/^ *//; s/ desc=.*//; s/ text=.*//; s/ \[.*//'; }
focus_told() { read_tree && [ "$(focused)" = "$1" ]; }
told() { grep -qF -- "$1" "$work/tree.txt"; }

# How the windows open, the keys then typed, and what says it has the focus ("; " between two).
cases=(
    'split||combo box "Laufwerksliste"'
    'split|Tab|list "Verzeichnisliste"; list item "files"'
    'join QUELLE.000 QUELLE.001||list "Dateiliste"; list item "QUELLE.000"'
)

for case in "${cases[@]}"; do
    IFS='|' read -r opening keys expected <<<"$case"
    expected=${expected//; /$'\n'}
    read -r dialog given <<<"$opening"
    (cd "$files" && exec "$program" $given) >"$work/program.log" 2>&1 &
    program_pid=$!
    if [ "$dialog" = split ]; then
        main=$(await_window Brixelon) || exit 1
        await_focus "$main" "the main window"
        xdotool key alt+a # &Aufteilen
        window=$(await_window "Brixelon: Teilen") || exit 1
    else
        window=$(await_window "Brixelon: Zusammenfügen") || exit 1
    fi
    await_focus "$window" "the $dialog dialog"
    [ -z "$keys" ] || xdotool key $keys
    wait_until 10 focus_told "$expected" ||
        fail "opened as \"$opening\", after \"$keys\", the focus is told on \"$(focused)\", not on \"$expected\"; the tree: $(cat "$work/tree.txt" "$work/tree.log")"

    if [ "$case" = "${cases[0]}" ]; then
        # The drive box's value is the volume that its pop-up list has selected.
        value=$(sed -n 's/^ *combo box "Laufwerksliste" .*text="\([^"]*\)".*/\1/p' "$work/tree.txt")
        [ -n "$value" ] || fail "the drive box tells no value: $(grep -A1 'combo box' "$work/tree.txt")"
        told 'list "Laufwerke"' || fail "the drive box's pop-up list has no name: $(grep -A1 'combo box' "$work/tree.txt")"
        told "list item \"$value\" [selected" ||
            fail "the drive box's value \"$value\" is no selected entry of its list"
        # One level per directory down to the files' one, its subdirectory one deeper.
        level=1
        told 'list item "/" desc="Ebene 1"' || fail "the directory list's \"/\" carries no level 1"
        IFS=/ read -ra names <<<"${files#/}"
        for name in "${names[@]}" unter; do
            level=$((level + 1))
            told "list item \"$name\" desc=\"Ebene $level\"" ||
                fail "the directory entry \"$name\" does not carry its level $level: $(grep "\"$name\"" "$work/tree.txt")"
        done
        grep -qE '^ *list item "zwei\\nzeilen\.txt"( |$)' "$work/tree.txt" ||
            fail "the file zwei<LF>zeilen.txt is not told as zwei\\nzeilen.txt: $(grep -A3 '"Dateiliste"' "$work/tree.txt")"
    fi
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null
    program_pid=""
    echo "opened as \"$opening\", after \"$keys\": the focus told on ${expected//$'\n'/ and }"
done
echo "the drive box tells its volume, its pop-up list its name, the directories their levels, names written out"
