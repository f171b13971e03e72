#!/usr/bin/env bash
# Every window's first showing is centred on the screen by its frame, at any scale: under
# openbox on a large screen, with Qt scaling by 2 and by 1.5, the main window, the split
# dialog and its warning box stand within 2 px of the screen's centre.
# Usage: centring.sh PROGRAM
set -uo pipefail

program=$(realpath "${1:?program}")
screen_width=2560
screen_height=1600

work=$(mktemp -d "${TMPDIR:-/tmp}/brixelon-centring.XXXXXX")
source "$(dirname "$0")/xserver.sh"
trap end_x_session EXIT

require_tools Xvfb xdotool xwininfo xprop openbox
start_xvfb "${screen_width}x${screen_height}"
mkdir "$work/files" && mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
start_openbox

# The keys go wherever the input focus is.
await_focus() {
    wait_until 5 has_focus "$1" || fail "$2 did not get the keyboard focus"
}

for scale in 2 1.5; do
    (cd "$work/files" && QT_SCALE_FACTOR=$scale exec "$program") >"$work/program.log" 2>&1 &
    program_pid=$!
    main=$(await_window Brixelon) || exit 1
    expect_centred "$main" "the main window at scale $scale"
    await_focus "$main" "the main window at scale $scale"
    xdotool key alt+a # &Aufteilen
    split=$(await_window "Brixelon: Teilen") || exit 1
    expect_centred "$split" "the split dialog at scale $scale"
    await_focus "$split" "the split dialog at scale $scale"
    xdotool key alt+a # Datei &aufteilen, with nothing to split: the warning
    warning=$(await_window Warnung) || exit 1
    expect_centred "$warning" "the warning box at scale $scale"
    kill "$program_pid"
    wait "$program_pid"
    program_pid=""
done

echo "main window, split dialog and warning box centred within 2 px at scales 2 and 1.5"
