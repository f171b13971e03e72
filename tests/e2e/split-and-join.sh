#!/usr/bin/env bash
# Splits a file and joins its pieces again through the program's windows, in a real X
# server, with the mouse and keyboard as a person would.
# With "openbox" it runs under that window manager, which frames the windows and offers
# their frames' buttons; without, there is none.
# Usage: split-and-join.sh PROGRAM CLOSE-WINDOW-HELPER [openbox]
set -uo pipefail

program=$(realpath "${1:?program}")
close_window=$(realpath "${2:?close-window helper}")
window_manager=${3:-}
screen_width=1024
screen_height=768

source_name=QUELLE.BIN
target_name=ZIEL.BIN
piece=1405068
source_size=4227549 # three full pieces and 12,345 bytes
pieces=(QUELLE.000 QUELLE.001 QUELLE.002 QUELLE.003)
piece_sizes=("$piece" "$piece" "$piece" 12345)

work=$(mktemp -d "${TMPDIR:-/tmp}/brixelon-e2e.XXXXXX")
source "$(dirname "$0")/xserver.sh"
trap end_x_session EXIT

require_tools Xvfb xdotool xdpyinfo xwininfo xprop cmp $window_manager
start_xvfb "${screen_width}x${screen_height}"
echo "X server on $DISPLAY"

mkdir "$work/files"
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

if [ -n "$window_manager" ]; then
    start_openbox
    echo "window manager: $window_manager"
fi
head -c "$source_size" /dev/urandom >"$work/files/$source_name"

map_state() { xwininfo -id "$1" 2>/dev/null | sed -n 's/.*Map State: *//p'; }
iconic() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }
viewable() { [ "$(map_state "$1")" = IsViewable ]; }
# What the user must never be left with: a minimised dialog and a main window blocked by it.
dialog_hidden_behind() { iconic "$1" && viewable "$2"; }
settled_after_minimise() { ! dialog_hidden_behind "$1" "$2"; }
both_shown() { viewable "$1" && viewable "$2" && ! iconic "$1"; }
sizes_are() {
    local i
    for i in "${!pieces[@]}"; do
        [ "$(stat -c %s "$work/files/${pieces[$i]}" 2>/dev/null)" = "${piece_sizes[$i]}" ] || return 1
    done
}
# The work ends a moment after its files have their names and sizes, once the directory is
# synced; a click before that is dropped, as all input during work is. A user clicks again.
close_dialog() {
    local window=$1 caption=$2 try
    for try in 1 2 3 4 5; do
        click "$window" 308 28 # &Schließen
        wait_until 4 window_gone "$caption" && return 0
    done
    return 1
}
target_written() {
    [ "$(stat -c %s "$work/files/$target_name" 2>/dev/null)" = "$source_size" ]
}

# The file list's rows are 13 px high from the list's top at y 160; a row's middle:
row() { echo $((160 + 2 + 13 * $1 + 6)); }

(cd "$work/files" && exec "$program") >"$work/program.log" 2>&1 &
program_pid=$!

main=$(await_window "Brixelon" 233x145) || exit 1
expect_centred "$main" "the main window"

# Split: the source is the only file in the list.
click "$main" 116 28 # &Aufteilen
split=$(await_window "Brixelon: Teilen" 409x345) || exit 1
expect_centred "$split" "the split dialog"

# A close request from the frame leaves the dialog as it is.
"$close_window" "$split" || fail "could not ask the split dialog to close"
sleep 0.3
window_shown "Brixelon: Teilen" || fail "the split dialog closed on a close request from the window manager"

# Nothing chosen yet: the warning, centred on the screen as well.
click "$split" 308 316 # Datei &aufteilen
warning=$(await_window "Warnung" "") || exit 1
expect_centred "$warning" "the warning box"
wait_until 20 has_focus "$warning" || fail "the warning box did not get the keyboard focus"
xdotool key Return
xdotool keyup Return
wait_until 20 window_gone "Warnung" || fail "the warning box did not close"

if [ -n "$window_manager" ]; then
    # Its frame's minimise button: the main window goes with the dialog, and back with it.
    xdotool windowminimize "$split"
    wait_until 5 settled_after_minimise "$split" "$main" || fail "the minimised split dialog left the main window shown"
    for _ in 1 2 3 4 5; do
        sleep 0.1
        ! dialog_hidden_behind "$split" "$main" || fail "the split dialog is minimised while the main window is shown"
    done
    xdotool windowactivate "$main" 2>/dev/null
    wait_until 5 both_shown "$split" "$main" || fail "the main window came back without its dialog"
    wait_until 5 has_focus "$split" || fail "the split dialog did not get the keyboard focus back"

    # The main window's minimise button takes the dialog along, and brings it back.
    xdotool windowminimize "$main"
    wait_until 5 iconic "$split" || fail "the split dialog stayed on the screen when the main window was minimised"
    xdotool windowactivate "$main" 2>/dev/null
    wait_until 5 both_shown "$split" "$main" || fail "the main window came back without its dialog"
    wait_until 5 has_focus "$split" || fail "the split dialog did not get the keyboard focus back"
fi

click "$split" 60 "$(row 0)"
click "$split" 308 316 # Datei &aufteilen
wait_until 20 sizes_are || fail "the pieces did not reach 3 x $piece and 12345 bytes"
close_dialog "$split" "Brixelon: Teilen" || fail "the split dialog did not close"

# Join: the list, read when the dialog first shows, holds the pieces before the source.
click "$main" 116 76 # &Zusammenfügen
join=$(await_window "Brixelon: Zusammenfügen" 409x345) || exit 1
expect_centred "$join" "the join dialog"

# The last piece left out: the question comes first, centred, and Esc is "Nein".
click "$join" 60 "$(row 0)"
xdotool keydown shift
click "$join" 60 "$(row 2)"
xdotool keyup shift
click "$join" 308 316 # Dateien &zusammenfügen
wait_until 20 second_shown || fail "no question came for a set with its last piece left out"
question=$(second_window)
expect_centred "$question" "the question box"
wait_until 20 has_focus "$question" || fail "the question box did not get the keyboard focus"
xdotool key Escape
xdotool keyup Escape
wait_until 20 second_gone || fail "Esc did not close the question box"
sleep 0.3
! window_shown "Zieldatei festlegen" || fail "the name dialog came after \"Nein\" to the question"
[ ! -e "$work/files/$target_name" ] || fail "$target_name was written after \"Nein\" to the question"

click "$join" 60 "$(row 0)"
xdotool keydown shift
click "$join" 60 "$(row 3)"
xdotool keyup shift
click "$join" 308 316 # Dateien &zusammenfügen
query=$(await_window "Zieldatei festlegen" "") || exit 1
expect_centred "$query" "the name dialog"
wait_until 20 has_focus "$query" || fail "the name dialog did not get the keyboard focus"
xdotool type --delay 20 "$target_name"
xdotool key Return
xdotool keyup Return
wait_until 20 window_gone "Zieldatei festlegen" || fail "the name dialog did not close"
wait_until 20 target_written || fail "$target_name was not written"
close_dialog "$join" "Brixelon: Zusammenfügen" || fail "the join dialog did not close"

# What is on the disk; the join has to leave the pieces as they were.
for i in "${!pieces[@]}"; do
    size=$(stat -c %s "$work/files/${pieces[$i]}")
    [ "$size" = "${piece_sizes[$i]}" ] || fail "${pieces[$i]} holds $size bytes, not ${piece_sizes[$i]}"
done
cmp "$work/files/$source_name" "$work/files/$target_name" || fail "$target_name differs from $source_name"
expected=$(printf '%s\n' "$source_name" "$target_name" "${pieces[@]}" SHA256SUMS | sort)
found=$(find "$work/files" -mindepth 1 -printf '%f\n' | sort)
[ "$found" = "$expected" ] || fail "the directory holds other files than expected: $(tr '\n' ' ' <<<"$found")"

# Closing the main window, as a taskbar would while a dialog is open, ends the program.
click "$main" 116 28 # &Aufteilen
await_window "Brixelon: Teilen" 409x345 >/dev/null || exit 1
"$close_window" "$main" || fail "could not ask the main window to close"
wait_until 20 program_ended || fail "the program still runs after its main window was closed"
wait "$program_pid"
code=$?
program_pid=""
[ "$code" = 0 ] || fail "the program ended with code $code"

echo "split into ${#pieces[@]} pieces, joined to an equal file, windows centred, program ended with code 0 ${window_manager:+under $window_manager}"
