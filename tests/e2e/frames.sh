#!/usr/bin/env bash
# The frames that the windows ask a window manager for, read with xprop under openbox: in
# their Motif hints (_MOTIF_WM_HINTS: flags, functions, decorations) exactly the buttons that
# work. No window resizes or maximises, its size being fixed; the main window minimises and
# closes; the split and join dialogs minimise (the main window goes with them) but do not
# close but by their own button; the boxes, the name dialog and the progress window close.
# Usage: frames.sh PROGRAM
set -uo pipefail

program=$(realpath "${1:?program}")

# On a disk: the progress window needs a split that takes long, of a sparse file's real bytes.
work=$(mktemp -d /var/tmp/brixelon-frames.XXXXXX)
source "$(dirname "$0")/xserver.sh"
trap end_x_session EXIT

require_tools Xvfb xdotool xprop openbox
start_xvfb 1024x768
mkdir "$work/files" && mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
start_openbox

# Shown windows with exactly this caption but the main window, one id a line.
windows_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -vx "${main:-none}"; }
window_shown() { [ -n "$(windows_named "$1" | head -1)" ]; }
window_gone() { [ -z "$(windows_named "$1" | head -1)" ]; }
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
await_window() {
    wait_until 20 window_shown "$1" || fail "window \"$1\" did not appear"
    window=$(windows_named "$1" | head -1)
    wait_until 10 has_focus "$window" || fail "window \"$1\" did not get the keyboard focus"
}
motif_hints() { xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/^_MOTIF_WM_HINTS([A-Z_]*) = //p'; }

# Functions: 0x4 move, 0x8 minimise, 0x20 close (0x2 resize, 0x10 maximise asked by none).
# Decorations: 0x2 border, 0x8 title, 0x10 window menu, 0x20 minimise button.
# The window, the steps from the main window to it ("key:", "click:X,Y" in the window before,
# "window:" caption awaited), and the hints it has to give.
cases=(
    "main window||0x3, 0x2c, 0x3a, 0x0, 0x0"
    "split dialog|key:alt+a;window:Brixelon: Teilen|0x3, 0xc, 0x3a, 0x0, 0x0"
    "split dialog shown again|key:alt+a;window:Brixelon: Teilen;key:Escape;gone:Brixelon: Teilen;key:alt+a;window:Brixelon: Teilen|0x3, 0xc, 0x3a, 0x0, 0x0"
    "join dialog|key:alt+z;window:Brixelon: Zusammenfügen|0x3, 0xc, 0x3a, 0x0, 0x0"
    "warning box|key:alt+a;window:Brixelon: Teilen;key:alt+a;window:Warnung|0x3, 0x24, 0x1a, 0x0, 0x0"
    "name dialog|key:alt+z;window:Brixelon: Zusammenfügen;click:60,168;key:alt+z;window:Zieldatei festlegen|0x3, 0x24, 0x1a, 0x0, 0x0"
    "progress window|key:alt+a;window:Brixelon: Teilen;click:60,168;key:alt+a;window:Brixelon|0x3, 0x24, 0x1a, 0x0, 0x0"
)

truncate -s 4G "$work/files/GROSS.BIN"
for case in "${cases[@]}"; do
    IFS='|' read -r what steps expected <<<"$case"
    (cd "$work/files" && exec "$program") >"$work/program.log" 2>&1 &
    program_pid=$!
    main=""
    await_window Brixelon
    main=$window
    IFS=';' read -ra actions <<<"$steps"
    for action in ${actions[@]+"${actions[@]}"}; do
        case "$action" in
        key:*) xdotool key "${action#key:}" ;;
        click:*) IFS=, read -r x y <<<"${action#click:}" && xdotool mousemove --window "$window" "$x" "$y" click 1 ;;
        window:*) await_window "${action#window:}" ;;
        gone:*) wait_until 10 window_gone "${action#gone:}" || fail "window \"${action#gone:}\" did not close" ;;
        esac
    done
    hints=$(motif_hints "$window")
    [ "$hints" = "$expected" ] || fail "the $what asks for the frame $hints, not $expected"
    # SIGTERM: work still running stops and removes what it made before the program ends.
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null
    program_pid=""
    echo "$what: $hints"
done
