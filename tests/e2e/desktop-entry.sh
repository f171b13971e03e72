#!/usr/bin/env bash
# Opens files as a desktop does: its launcher runs the desktop entry with them, as "Open with"
# in a file manager. One file opens in the split dialog, a set's pieces in the join dialog,
# each selected there, so that the dialog's access key alone splits or joins them. The windows
# carry the entry's name in their class, by which a desktop finds the entry's icon and name.
# The entry is made from its template as the install makes it, naming the windows' program.
# Usage: desktop-entry.sh WINDOWS-PROGRAM CLOSE-WINDOW-HELPER DESKTOP-ENTRY-TEMPLATE
set -uo pipefail

program=$(realpath "${1:?windows program}")
close_window=$(realpath "${2:?close-window helper}")
template=$(realpath "${3:?desktop entry template}")

work=$(mktemp -d "${TMPDIR:-/tmp}/brixelon-desktop.XXXXXX")
source "$(dirname "$0")/xserver.sh"
trap end_x_session EXIT

require_tools Xvfb xdotool xprop gio cmp
[ "$(basename "$program")" = brixelon-fenster ] || fail "the entry runs brixelon-fenster, not $(basename "$program")"
entry=$work/brixelon.desktop
sed "s|@WINDOWS_PROGRAM@|$program|" "$template" >"$entry"
grep -qx "Exec=$program %F" "$entry" || fail "the entry does not run the windows' program: $(grep '^Exec' "$entry")"
start_xvfb 1024x768
mkdir "$work/files" && mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
files=$work/files
head -c 3000000 /dev/urandom >"$files/ARCHIV.ZIP" # two full pieces and 189,864 bytes

# Without a window manager nothing gives a window the keyboard.
await_focused() {
    wait_until 20 window_shown "$1" || fail "\"$1\" did not open"
    xdotool windowfocus --sync "$(visible_window "$1")"
}

# Runs the entry with FILES from the launcher's own directory, and waits for the window CAPTION.
launch() {
    local caption=$1
    shift
    (cd "$work" && gio launch "$entry" "$@") >>"$work/program.log" 2>&1 || fail "gio launch $* failed"
    await_focused "$caption"
    program_pid=$(xdotool getwindowpid "$(visible_window "$caption")")
}
# As a user ends it: by closing its main window.
close_program() {
    "$close_window" "$(visible_window Brixelon)" || fail "could not ask the main window to close"
    wait_until 20 program_ended || fail "the program still runs after its main window was closed"
    program_pid=""
}
split_done() { cat "$files/ARCHIV.000" "$files/ARCHIV.001" "$files/ARCHIV.002" 2>/dev/null | cmp -s - "$files/ARCHIV.ZIP"; }
join_done() { cmp -s "$files/ZIEL.ZIP" "$files/ARCHIV.ZIP"; }

launch "Brixelon: Teilen" "$files/ARCHIV.ZIP"
class=$(xprop -id "$(visible_window Brixelon)" WM_CLASS)
[[ $class == *'"brixelon", "Brixelon"' ]] || fail "the main window's class is not the entry's name: $class"
xdotool key alt+a # Datei &aufteilen
wait_until 20 split_done || fail "Alt+A in the split dialog did not split ARCHIV.ZIP into its three pieces"
close_program

launch "Brixelon: Zusammenfügen" "$files/ARCHIV.000" "$files/ARCHIV.001" "$files/ARCHIV.002"
xdotool key alt+z # Dateien &zusammenfügen
await_focused "Zieldatei festlegen"
xdotool type --delay 20 ZIEL.ZIP
xdotool key Return
xdotool keyup Return
wait_until 20 join_done || fail "the join dialog did not join the three pieces into ZIEL.ZIP"
close_program

echo "the desktop entry opened one file in the split dialog and three pieces in the join dialog, each selected"
