#!/usr/bin/env bash
# Started where there is no display to show its windows on, the program says so in one
# German line, as its commands do, with what each platform that Qt would try lacks and the
# way to the commands, and ends with 1, without Qt's abort: none set, or one set that does
# not answer, whether Qt chooses the platform or QT_QPA_PLATFORM lists them.
# Usage: no-display.sh PROGRAM
set -uo pipefail
program=$(realpath "${1:?program}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"

check() { # what, what lacks (as the line gives it), then the environment to run in
    local what=$1 lacks=$2
    shift 2
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE XDG_RUNTIME_DIR="$work/runtime" "$@" \
        timeout 10 "$program" >"$work/out" 2>"$work/err"
    local code=$?
    [ "$code" = 1 ] || { echo "FAIL ($what): exit code $code, not 1: $(cat "$work/err")" >&2; exit 1; }
    [ "$(wc -l <"$work/err")" = 1 ] || { echo "FAIL ($what): not one line on stderr: $(cat "$work/err")" >&2; exit 1; }
    grep -q '^brixelon: .*grafische Anzeige.*brixelon --help' "$work/err" || { echo "FAIL ($what): $(cat "$work/err")" >&2; exit 1; }
    grep -qF "erreichbar ($lacks)." "$work/err" || { echo "FAIL ($what): not ($lacks): $(cat "$work/err")" >&2; exit 1; }
    [ ! -s "$work/out" ] || { echo "FAIL ($what): output on stdout" >&2; exit 1; }
}
check "no display set" "DISPLAY"
check "a display that refuses" "DISPLAY" DISPLAY="unix:$work/none"
check "a Wayland display that is gone" "WAYLAND_DISPLAY; DISPLAY" WAYLAND_DISPLAY=wayland-gone
check "a Wayland display by a path that is gone" "WAYLAND_DISPLAY; DISPLAY" WAYLAND_DISPLAY="$work/wayland-gone"
check "a Wayland session without its compositor" "WAYLAND_DISPLAY; DISPLAY" XDG_SESSION_TYPE=wayland
check "QT_QPA_PLATFORM=wayland, its display gone" "WAYLAND_DISPLAY" QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-gone
check "QT_QPA_PLATFORM=wayland;xcb, neither answering" "WAYLAND_DISPLAY; DISPLAY" \
    "QT_QPA_PLATFORM=wayland;xcb" WAYLAND_DISPLAY=wayland-gone DISPLAY="unix:$work/none"
check "QT_QPA_PLATFORM=xcb, no display set" "DISPLAY" QT_QPA_PLATFORM=xcb
check "QT_QPA_PLATFORM names a platform that Qt lacks" "nirgends: die Qt-Plattform ist nicht installiert" \
    QT_QPA_PLATFORM=nirgends
echo "no display: one line, exit code 1"
