# What the scripts that drive the program's windows in a real X server share; sourced, with
# $work set to a fresh directory of the script's own. The program's output goes to
# $work/program.log, the files it works on lie in $work/files.

xvfb_pid=""
wm_pid=""
program_pid=""
shot=0

# Polls COMMAND every 0.1 s for at most SECONDS seconds.
wait_until() {
    local tries=$(($1 * 10))
    shift
    while ((tries-- > 0)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Ends what the script started. After a failure the screenshots and logs stay; the big files go.
end_x_session() {
    xdotool keyup shift Return Escape >/dev/null 2>&1
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    if compgen -G "$work/*.png" >/dev/null; then
        rm -rf "$work/files"
    else
        rm -rf "$work"
    fi
}

# What a person would have seen: the visible windows, a picture of the screen, the files.
fail() {
    echo "FAIL: $*" >&2
    if [ -n "${DISPLAY:-}" ]; then
        echo "visible windows:" >&2
        for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
            echo "  $w \"$(xdotool getwindowname "$w" 2>/dev/null)\" $(xdotool getwindowgeometry "$w" 2>/dev/null | sed -n 's/.*Geometry: //p')" >&2
        done
        if command -v import >/dev/null; then
            shot=$((shot + 1))
            import -window root "$work/failure-$shot.png" 2>/dev/null &&
                echo "screenshot: $work/failure-$shot.png" >&2
        fi
    fi
    if [ -d "$work/files" ]; then
        echo "files:" >&2
        ls -l "$work/files" 2>&1 | head -40 >&2
    fi
    [ -s "$work/program.log" ] && { echo "program output:" >&2; cat "$work/program.log" >&2; }
    exit 1
}

require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
    done
}

# A display of our own, of WIDTHxHEIGHT, with further Xvfb options: Xvfb picks a free number
# itself and writes it once it takes clients. Exports DISPLAY.
start_xvfb() {
    local size=$1
    shift
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset "$@" 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    x_ready() { grep -q '[0-9]' "$work/display" || ! kill -0 "$xvfb_pid" 2>/dev/null; }
    wait_until 10 x_ready
    grep -q '[0-9]' "$work/display" || fail "no X server could be started: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(tr -dc '0-9' <"$work/display")"
}
