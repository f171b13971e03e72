# What the scripts that drive the program's windows in a real X server share; sourced, with
# $work set to a fresh directory of the script's own. The program's output goes to
# $work/program.log, the files it works on lie in $work/files.

e2e_dir=$(dirname "${BASH_SOURCE[0]}")
xvfb_pid=""
wm_pid=""
weston_pid=""
program_pid=""
bus_pid=""
launcher_pid=""
a11y_address=""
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
    if [ -n "$bus_pid" ]; then
        # The accessibility bus's launcher ends with the session bus, and takes its own bus
        # and the registry on it along.
        kill "$bus_pid" 2>/dev/null
        launcher_gone() { ! kill -0 "$launcher_pid" 2>/dev/null; }
        [ -z "$launcher_pid" ] || wait_until 10 launcher_gone
    fi
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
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
    if [ -n "$bus_pid" ]; then
        echo "what a screen reader hears:" >&2
        accessible_tree 2>&1 | sed 's/^/  /' >&2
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

# openbox on the display, its settings and cache in $work; returns once it runs, as it names
# itself on the root window. No animation of minimising: it takes the clicks that come while
# it plays.
start_openbox() {
    mkdir -p "$work/openbox"
    echo '<openbox_config xmlns="http://openbox.org/3.4/rc"><theme><animateIconify>no</animateIconify></theme></openbox_config>' \
        >"$work/openbox/rc.xml"
    XDG_CONFIG_HOME="$work" XDG_CACHE_HOME="$work" openbox --sm-disable >"$work/wm.log" 2>&1 &
    wm_pid=$!
    wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    wait_until 20 wm_ready || fail "openbox did not start: $(cat "$work/wm.log")"
}

# weston, a Wayland compositor, without a screen: 640x480 drawn by its software renderer, with
# the debugging protocol that its screenshooter needs, in $XDG_RUNTIME_DIR. Exports
# WAYLAND_DISPLAY once it takes clients.
start_weston() {
    weston --backend=headless-backend.so --use-pixman --debug --socket=brixelon-test --width=640 --height=480 \
        >"$work/weston.log" 2>&1 &
    weston_pid=$!
    weston_ready() { [ -S "$XDG_RUNTIME_DIR/brixelon-test" ]; }
    wait_until 20 weston_ready || fail "weston did not start: $(cat "$work/weston.log")"
    export WAYLAND_DISPLAY=brixelon-test
}

# The outer rectangle's centre, twice over so as to stay in whole numbers: the client's
# place and size plus the frame that a window manager put round it, in the screen's pixels.
doubled_frame_centre() {
    local info extents left=0 right=0 top=0 bottom=0 x y w h
    info=$(xwininfo -id "$1") || return 1
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/.*Width: *//p' <<<"$info")
    h=$(sed -n 's/.*Height: *//p' <<<"$info")
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
    [ -n "$extents" ] && IFS=, read -r left right top bottom <<<"$extents"
    echo "$((2 * (x - left) + w + left + right)) $((2 * (y - top) + h + top + bottom))"
}
# Within 2 px of the centre of the screen, $screen_width x $screen_height; the frame may come
# a moment after the window.
frame_centred() {
    local cx cy
    read -r cx cy <<<"$(doubled_frame_centre "$1")" || return 1
    local dx=$((cx - screen_width)) dy=$((cy - screen_height))
    ((dx >= -4 && dx <= 4 && dy >= -4 && dy <= 4))
}
expect_centred() { # window id, what it is
    wait_until 5 frame_centred "$1" ||
        fail "$2 is not centred on the screen: its frame's centre x 2 is $(doubled_frame_centre "$1"), the screen's $screen_width $screen_height"
}

# The shown window with exactly this caption; its id on stdout.
visible_window() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1
}
window_shown() { [ -n "$(visible_window "$1")" ]; }
window_gone() { [ -z "$(visible_window "$1")" ]; }
# Waits for the window and checks that it has the size the click positions were measured in
# (none for a window that is only typed into); its id on stdout.
await_window() {
    local caption=$1 size=${2:-} id geometry
    wait_until 20 window_shown "$caption" || fail "window \"$caption\" did not appear"
    id=$(visible_window "$caption")
    geometry=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p')
    [ -z "$size" ] || [ "$geometry" = "$size" ] || fail "window \"$caption\" is $geometry, not $size"
    echo "$id"
}
click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
}
# The keys go wherever the input focus is: wait until the window has it.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }

# A shown window with the caption of the main window, $main, other than it: the progress
# window, a question, an error box.
second_window() {
    xdotool search --onlyvisible --name '^Brixelon$' 2>/dev/null | grep -vx "$main" | head -1
}
second_shown() { [ -n "$(second_window)" ]; }
second_gone() { [ -z "$(second_window)" ]; }
# The progress window, once it has come, checked for the size that abbrechen clicks in.
await_progress() {
    wait_until 10 second_shown || fail "the progress window did not appear"
    local id geometry
    id=$(second_window)
    geometry=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p')
    [ "$geometry" = 353x113 ] || fail "the progress window is $geometry, not 353x113"
    echo "$id"
}
abbrechen() {
    click "$1" 176 92
}

# A session bus of the script's own, and on it the accessibility bus (AT-SPI), to which the
# program tells what its windows show, as a screen reader hears it. Before the program starts:
# Qt looks for that bus as it starts, through the session bus; given the accessibility bus's
# address in AT_SPI_BUS_ADDRESS instead, it tells that bus nothing. Exports
# DBUS_SESSION_BUS_ADDRESS; the accessibility bus's address is in $a11y_address.
start_accessibility() {
    dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$work/bus" 2>"$work/bus.log" ||
        fail "no session bus could be started: $(cat "$work/bus.log")"
    { read -r DBUS_SESSION_BUS_ADDRESS && read -r bus_pid; } <"$work/bus"
    export DBUS_SESSION_BUS_ADDRESS
    local reply
    reply=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress 2>&1) ||
        fail "the accessibility bus did not start (scripts/setup installs at-spi2-core): $reply"
    a11y_address=$(sed -n "s/^('\(.*\)',)\$/\1/p" <<<"$reply")
    reply=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetConnectionUnixProcessID org.a11y.Bus)
    launcher_pid=$(sed -n 's/^(uint32 \([0-9]*\),)$/\1/p' <<<"$reply")
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}
# The accessibles of the programs on that bus, one a line, indented by their depth: "role: name".
accessible_tree() {
    local python=/usr/bin/python3 # the system's, which has its GObject bindings
    [ -x "$python" ] || python=python3
    AT_SPI_BUS_ADDRESS=$a11y_address "$python" "$e2e_dir/accessible-tree.py"
}
# Whether an accessible of this role has exactly this name.
accessible_shown() {
    accessible_tree 2>/dev/null | sed 's/^ *//' | grep -qxF "$1: $2"
}
