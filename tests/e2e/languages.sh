#!/usr/bin/env bash
# The real program's windows in the language of the environment, as it chooses it before they
# start: the split dialog that a file opens, with its access key in that language, under an
# X server; and, where there is no display, the line that says so.
# Usage: languages.sh PROGRAM
set -uo pipefail
program=$(realpath "${1:?program}")
work=$(mktemp -d "${TMPDIR:-/tmp}/brixelon-languages.XXXXXX")
source "$(dirname "$0")/xserver.sh"
trap end_x_session EXIT

require_tools Xvfb xdotool cmp
mkdir "$work/files" && mkdir -m 700 "$work/runtime"
files=$work/files
head -c 2000000 /dev/urandom >"$files/ARCHIV.ZIP"

# Runs the program in the environment given, with no language variables but those.
speaking() {
    env -u BRIXELON_LANGUAGE -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LC_CTYPE -u LANG \
        XDG_RUNTIME_DIR="$work/runtime" "$@"
}

# Without a display, before Qt starts, in the language chosen.
speaking LANG=en_US.UTF-8 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE \
    timeout 10 "$program" >"$work/out" 2>"$work/err"
[ "$(cat "$work/err")" = "brixelon: The windows need a graphical display, but none can be reached (DISPLAY). “brixelon --help” shows the commands without windows." ] ||
    fail "without a display, in English: $(cat "$work/err")"

start_xvfb 1024x768
visible_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
window_shown() { [ -n "$(visible_window "$1")" ]; }
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }
split_done() { cat "$files/ARCHIV.000" "$files/ARCHIV.001" 2>/dev/null | cmp -s - "$files/ARCHIV.ZIP"; }

# Opens ARCHIV.ZIP in the environment given and waits for the split dialog CAPTION, then
# presses KEY, which splits it, and ends the program.
check() { # caption, key, environment
    local caption=$1 key=$2
    shift 2
    rm -f "$files"/ARCHIV.0* "$files/SHA256SUMS"
    (cd "$files" && speaking "$@" "$program" ARCHIV.ZIP) >>"$work/program.log" 2>&1 &
    program_pid=$!
    wait_until 20 window_shown "$caption" || fail "\"$caption\" did not open with $*"
    xdotool windowfocus --sync "$(visible_window "$caption")"
    xdotool key "$key"
    wait_until 20 split_done || fail "$key in \"$caption\" did not split ARCHIV.ZIP with $*"
    kill "$program_pid"
    wait_until 20 program_ended || fail "the program did not end with $*"
    program_pid=""
}
check "Brixelon: Split" alt+s LANG=en_US.UTF-8
check "Brixelon: Split" alt+s LANG=fr_FR.UTF-8
check "Brixelon: Split" alt+s LANGUAGE=en:de LANG=de_DE.UTF-8
check "Brixelon: Teilen" alt+a LANG=de_DE.UTF-8
check "Brixelon: Teilen" alt+a LANG=C
check "Brixelon: Teilen" alt+a
check "Brixelon: Teilen" alt+a BRIXELON_LANGUAGE=de LANG=en_US.UTF-8
echo "the windows in English for en_US, fr_FR and LANGUAGE=en:de, in German for de_DE, C, nothing set and BRIXELON_LANGUAGE=de"
