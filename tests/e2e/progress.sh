#!/usr/bin/env bash
# Long work through the program's windows in a real X server: a split and a join of a large
# file show the progress window, the main window repaints meanwhile, "Abbrechen" leaves
# nothing and the window stays until it has cleaned up, taking no input; a close request to
# the main window during work ends the program with 0 and SIGTERM with 143, each after the
# work has cleaned up.
# Usage: progress.sh PROGRAM CLOSE-WINDOW-HELPER
set -uo pipefail

program=$(realpath "${1:?program}")
close_window=$(realpath "${2:?close-window helper}")

source_name=GROSS.BIN
target_name=ZIEL.BIN
source_size=16G # sparse: it takes no room, and the engines need far longer than this test

# On a disk: the pieces of a sparse source are real bytes, too many for a memory file system.
work=$(mktemp -d /var/tmp/brixelon-progress.XXXXXX)
source "$(dirname "$0")/xserver.sh"
trap end_x_session EXIT

require_tools Xvfb xdotool xdpyinfo import
# No backing store: a window that was covered shows its contents again only by repainting.
start_xvfb 1024x768 -bs

mkdir "$work/files" && mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
truncate -s "$source_size" "$work/files/$source_name"

# Once stopped, the work removes what it made, and the progress window stays until it has.
await_clean_up() {
    wait_until 30 second_gone || fail "the progress window stayed after the work had stopped"
    nothing_left || fail "the progress window went before the work had removed $(leftovers | head -c 300)"
}
# The colour on the screen at X, Y.
pixel() {
    import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}'
}
dot_shown() { [ "$(pixel 1 1)" = "#C0C0C0" ]; }
# Everything in the directory besides the source, hidden files included.
leftovers() {
    find "$work/files" -mindepth 1 ! -name "$source_name" -printf '%f '
}
nothing_left() { [ -z "$(leftovers)" ]; }
# The pieces are hidden until all are written; the joined file has no name until it is complete.
split_begun() { compgen -G "$work/files/.$source_name.*.tmp" >/dev/null; }
join_begun() { find "/proc/$program_pid/fd" -lname "$work/files/#*(deleted)" 2>/dev/null | grep -q .; }
ask_target_name() {
    local query
    query=$(await_window "Zieldatei festlegen") || exit 1
    wait_until 10 has_focus "$query" || fail "the name dialog did not get the keyboard focus"
    xdotool type --delay 20 "$target_name"
    xdotool key Return
    xdotool keyup Return
}

(cd "$work/files" && exec "$program") >"$work/program.log" 2>&1 &
program_pid=$!
main=$(await_window Brixelon) || exit 1
# Out from under the dialogs, which stand in the middle of the screen.
xdotool windowmove --sync "$main" 0 0
wait_until 5 dot_shown || fail "the main window's dot at 1, 1 is $(pixel 1 1), not silver"

# A split: the progress window comes, the main window repaints, "Abbrechen" leaves no piece.
click "$main" 116 28 # &Aufteilen
split=$(await_window "Brixelon: Teilen") || exit 1
click "$split" 60 168 # the first row of the file list: the source
click "$split" 308 316 # Datei &aufteilen
progress=$(await_progress) || exit 1
wait_until 5 split_begun || fail "the split did not begin"
xdotool windowmove --sync "$progress" 0 0
wait_until 5 eval '! dot_shown' || fail "the progress window does not cover the main window's dot"
xdotool windowmove --sync "$progress" 335 327
wait_until 5 dot_shown || fail "the main window did not repaint while the split ran: $(pixel 1 1) at 1, 1"
# Only the progress window takes input meanwhile: a second split must not start.
click "$split" 308 316
second_shown || fail "the split ended before it could be stopped"
abbrechen "$progress"
sleep 0.3
if second_shown; then
    # Thousands of pieces take seconds to remove: a click meanwhile goes nowhere, then or later.
    click "$split" 308 316
    await_clean_up
    sleep 1
    second_gone && nothing_left || fail "a click on the dialog during the clean-up started the split again"
else
    await_clean_up
    echo "the split's clean-up took less than 0.3 s: no click during it"
fi
window_shown "Brixelon: Teilen" || fail "the split dialog closed"
click "$split" 308 28 # &Schließen
wait_until 5 window_gone "Brixelon: Teilen" || fail "the split dialog did not close"

# A join: "Abbrechen" leaves neither the target nor its temporary file.
click "$main" 116 76 # &Zusammenfügen
join=$(await_window "Brixelon: Zusammenfügen") || exit 1
click "$join" 60 168
click "$join" 308 316 # Dateien &zusammenfügen
ask_target_name
progress=$(await_progress) || exit 1
wait_until 5 join_begun || fail "the join did not begin"
abbrechen "$progress"
await_clean_up

# A close request to the progress window, as from a window manager's frame, is "Abbrechen" too.
click "$join" 308 316
ask_target_name
progress=$(await_progress) || exit 1
wait_until 5 join_begun || fail "the join after the first did not begin"
"$close_window" "$progress" || fail "could not ask the progress window to close"
await_clean_up

# Waits for the program's end and checks its exit code.
expect_exit() {
    wait_until 30 program_ended || fail "the program still runs after $2"
    wait "$program_pid"
    local code=$?
    program_pid=""
    [ "$code" = "$1" ] || fail "the program ended with code $code after $2, not $1"
}

# SIGTERM during work: the join cleans up, then the program ends as the signal says.
click "$join" 308 316
ask_target_name
await_progress >/dev/null || exit 1
wait_until 5 join_begun || fail "the second join did not begin"
kill -TERM "$program_pid"
expect_exit 143 SIGTERM
nothing_left || fail "SIGTERM left $(leftovers)"

# The main window asked to close from outside during a split, as a taskbar does: the split
# stops and cleans up, and the program ends normally.
(cd "$work/files" && exec "$program") >"$work/program.log" 2>&1 &
program_pid=$!
main=$(await_window Brixelon) || exit 1
click "$main" 116 28 # &Aufteilen
split=$(await_window "Brixelon: Teilen") || exit 1
click "$split" 60 168
click "$split" 308 316 # Datei &aufteilen
await_progress >/dev/null || exit 1
wait_until 5 split_begun || fail "the last split did not begin"
"$close_window" "$main" || fail "could not ask the main window to close"
expect_exit 0 "a close request"
nothing_left || fail "the close request left $(leftovers)"

echo "progress shown, main window repainted, split and join stopped with nothing left, SIGTERM ended with 143, a close request with 0"
