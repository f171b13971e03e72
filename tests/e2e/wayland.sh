#!/usr/bin/env bash
# Under a Wayland compositor and without X, the program starts and shows its main window: a
# picture that weston, headless, takes of its screen holds the main window's grid of dots; and
# its windows carry the desktop entry's name, by which the desktop finds their icon.
# Skipped (77) where weston is not installed.
# Usage: wayland.sh PROGRAM
set -uo pipefail

program=$(realpath "${1:?program}")
command -v weston >/dev/null || { echo "weston is not installed: nothing to test under"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brixelon-wayland.XXXXXX")
source "$(dirname "$0")/xserver.sh"
end_wayland_session() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
    compgen -G "$work/failure*" >/dev/null || rm -rf "$work"
}
trap end_wayland_session EXIT

require_tools weston weston-screenshooter convert
unset DISPLAY QT_QPA_PLATFORM
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
start_weston

# The client's side of the protocol, logged, tells the name the windows carry.
(cd "$work" && WAYLAND_DEBUG=1 exec "$program") >"$work/program.log" 2>&1 &
program_pid=$!

# Silver dots on the screen: the desktop's own background has next to none.
silver_pixels() {
    rm -f "$work"/wayland-screenshot-*.png
    (cd "$work" && timeout 10 weston-screenshooter) >/dev/null 2>&1 || return 1
    convert "$work"/wayland-screenshot-*.png -format %c histogram:info:- | sed -n 's/^ *\([0-9]*\):.*#C0C0C0.*/\1/p'
}
grid_shown() {
    local count
    count=$(silver_pixels) && [ "${count:-0}" -gt 2000 ]
}
program_runs() { kill -0 "$program_pid" 2>/dev/null; }
# Bounded by time: a picture takes a moment.
deadline=$((SECONDS + 20))
until grid_shown; do
    program_runs || fail "the program ended without showing its main window"
    if ((SECONDS >= deadline)); then
        cp "$work"/wayland-screenshot-*.png "$work/failure.png" 2>/dev/null
        fail "no main window on the screen after 20 s (a picture: $work/failure.png)"
    fi
    sleep 0.2
done
program_runs || fail "the program ended after showing its main window"
grep -q 'set_app_id("brixelon")' "$work/program.log" ||
    fail "the windows do not carry the name brixelon: $(grep -o 'set_app_id([^)]*)' "$work/program.log" | head -1)"
echo "the main window shows under weston, with no X server"
