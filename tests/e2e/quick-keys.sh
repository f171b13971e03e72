#!/usr/bin/env bash
# Keys typed quickly one after the other in the real windows, under Xvfb and openbox, as
# xdotool types them 12 ms apart: a button pressed by a key clicks only after a moment, and
# what the keys do meanwhile goes nowhere. Alt+S ("Schließen") and then Space or Enter on "Datei aufteilen"
# close the split dialog and split nothing behind the user's back.
# Usage: quick-keys.sh PROGRAM
set -uo pipefail

program=$(realpath "${1:?program}")

work=$(mktemp -d "${TMPDIR:-/tmp}/brixelon-keys.XXXXXX")
source "$(dirname "$0")/xserver.sh"
trap end_x_session EXIT

require_tools Xvfb xdotool openbox xprop
start_xvfb 1024x768
mkdir "$work/files" && mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
start_openbox

visible_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
window_shown() { [ -n "$(visible_window "$1")" ]; }
window_gone() { [ -z "$(visible_window "$1")" ]; }
await_window() {
    wait_until 20 window_shown "$1" || fail "window \"$1\" did not appear"
    visible_window "$1"
}
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
await_focus() { wait_until 10 has_focus "$1" || fail "$2 did not get the keyboard focus"; }
pieces_written() { [ -e "$work/files/QUELLE.000" ] && [ -e "$work/files/QUELLE.001" ]; }
# Whatever a split made or begins to make: pieces, their hidden directory, the checksums.
split_traces() { find "$work/files" -mindepth 1 ! -name QUELLE.BIN -printf '%f '; }

# The keys, typed with "Datei aufteilen" focused and a file selected; the split they make, if
# any, and whether the dialog stays. The first row shows that the focus is where the others need it.
cases=(
    "space|split|stays"
    "alt+s space|no split|closes"
    "alt+s Return|no split|closes"
)

for case in "${cases[@]}"; do
    IFS='|' read -r keys outcome dialog <<<"$case"
    rm -rf "$work/files"/* "$work/files"/.[!.]*
    head -c 1500000 /dev/urandom >"$work/files/QUELLE.BIN"
    (cd "$work/files" && exec "$program") >"$work/program.log" 2>&1 &
    program_pid=$!

    main=$(await_window Brixelon) || exit 1
    await_focus "$main" "the main window"
    xdotool key alt+a # &Aufteilen
    split=$(await_window "Brixelon: Teilen") || exit 1
    await_focus "$split" "the split dialog"
    xdotool mousemove --window "$split" 60 168 click 1 # the file list's first row
    xdotool key Tab Tab # through "Schließen" to "Datei aufteilen"
    xdotool key --delay 12 $keys

    if [ "$outcome" = split ]; then
        wait_until 20 pieces_written || fail "\"$keys\" on \"Datei aufteilen\" split nothing"
    else
        wait_until 10 window_gone "Brixelon: Teilen" || fail "\"$keys\" did not close the split dialog"
        # A click still due would come within a tenth of a second; the split it ran, soon after.
        sleep 1
        [ -z "$(split_traces)" ] || fail "\"$keys\" split the file behind the closed dialog: $(split_traces)"
    fi
    if [ "$dialog" = stays ]; then
        window_shown "Brixelon: Teilen" || fail "\"$keys\" closed the split dialog"
    else
        window_gone "Brixelon: Teilen" || fail "the split dialog came back after \"$keys\""
        window_shown Brixelon || fail "the main window went after \"$keys\""
    fi
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null
    program_pid=""
    echo "\"$keys\" on \"Datei aufteilen\": $outcome, the dialog $dialog"
done
