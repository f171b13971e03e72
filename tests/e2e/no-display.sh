#!/usr/bin/env bash
# Started where there is no display to show its windows on, the program says so in one
# German line, as its commands do, with the way to them, and ends with 1, without an abort:
# none set, or one set that does not answer.
# Usage: no-display.sh PROGRAM
set -uo pipefail
program=$(realpath "${1:?program}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check() { # what, then the environment to run in
    local what=$1
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" timeout 10 "$program" >"$work/out" 2>"$work/err"
    local code=$?
    [ "$code" = 1 ] || { echo "FAIL ($what): exit code $code, not 1: $(cat "$work/err")" >&2; exit 1; }
    [ "$(wc -l <"$work/err")" = 1 ] || { echo "FAIL ($what): not one line on stderr: $(cat "$work/err")" >&2; exit 1; }
    grep -q '^brixelon: .*grafische Anzeige.*brixelon --help' "$work/err" || { echo "FAIL ($what): $(cat "$work/err")" >&2; exit 1; }
    [ ! -s "$work/out" ] || { echo "FAIL ($what): output on stdout" >&2; exit 1; }
}
check "no display set"
check "a display that refuses" DISPLAY="unix:$work/none"
check "a Wayland display that is gone" WAYLAND_DISPLAY=wayland-gone XDG_RUNTIME_DIR="$work"
check "a Wayland display by a path that is gone" WAYLAND_DISPLAY="$work/wayland-gone"
echo "no display: one line, exit code 1"
