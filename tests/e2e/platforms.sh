#!/usr/bin/env bash
# Before Qt starts, the program checks each platform that Qt would try: its plugin is there and
# its display answers. It starts on the first that can, without the English warnings of those
# before it, or, where none can, says what each lacks in one German line, with the package
# that brings Qt's Wayland platform, and ends with 1 instead of Qt's abort. Under weston and
# Xvfb, with the system's platform plugins replaced, in a mount namespace of the test's own, by
# a copy without the Wayland ones (as where qt6-wayland is not installed) or by none at all;
# plugins that only QT_PLUGIN_PATH leads to count as Qt's own.
# Skipped (77) where weston is not installed or no mount namespace can be made.
# Usage: platforms.sh PROGRAM QT-PLATFORM-PLUGIN-DIRECTORY
set -uo pipefail

program=$(realpath "${1:?program}")
plugins=$(realpath "${2:?platform plugin directory}")
command -v weston >/dev/null || { echo "weston is not installed: nothing to test under"; exit 77; }
# Root makes a mount namespace; another user one in a user namespace of its own.
namespace=(unshare --mount)
[ "$(id -u)" = 0 ] || namespace+=(--map-root-user)
"${namespace[@]}" true 2>/dev/null || { echo "no mount namespace can be made here to hide the plugins in"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brixelon-platforms.XXXXXX")
source "$(dirname "$0")/xserver.sh"
trap end_x_session EXIT
require_tools Xvfb xdotool

compgen -G "$plugins/libqwayland*" >/dev/null || fail "Qt's Wayland platform is not installed (scripts/setup installs qt6-wayland)"
# Plugin trees: all of the system's platforms, all but Wayland's, none.
mkdir -p "$work/plugins/all" "$work/plugins/without-wayland" "$work/plugins/none/platforms"
cp -a "$plugins" "$work/plugins/all/platforms"
cp -a "$plugins" "$work/plugins/without-wayland/platforms"
rm "$work/plugins/without-wayland/platforms"/libqwayland*

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
start_weston
start_xvfb 640x480
x=$DISPLAY
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_SESSION_TYPE QT_PLUGIN_PATH QT_QPA_PLATFORM_PLUGIN_PATH

# Starts the program in the background with the system's platform plugins replaced by those of
# TREE, in the ENVIRONMENT given; its standard error goes to $work/program.log.
start() { # tree, then the environment
    local tree=$1
    shift
    "${namespace[@]}" sh -c 'mount --bind "$1" "$2" && shift 2 && exec env "$@"' sh \
        "$work/plugins/$tree/platforms" "$plugins" "$@" "$program" >/dev/null 2>"$work/program.log" &
    program_pid=$!
}
stop_program() {
    kill "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
    program_pid=""
}

# It ends with 1 and says, in one line, that no display is reachable, with what each lacks.
expect_refusal() { # what, tree, what lacks (as the line gives it), then the environment
    local what=$1 tree=$2 lacks=$3
    shift 3
    start "$tree" "$@"
    wait_until 20 program_ended || fail "$what: the program still runs after 20 s, instead of refusing"
    wait "$program_pid"
    local code=$?
    program_pid=""
    [ "$code" = 1 ] || fail "$what: exit code $code, not 1"
    [ "$(wc -l <"$work/program.log")" = 1 ] || fail "$what: not one line on standard error"
    grep -q '^brixelon: Die Fenster brauchen eine grafische Anzeige.*brixelon --help' "$work/program.log" ||
        fail "$what: not the line that no display is reachable"
    grep -qF "erreichbar ($lacks)." "$work/program.log" || fail "$what: the line does not say ($lacks)"
}
# Its main window shows on the X server, and nothing was said of the platforms passed over.
x_window_shown() { [ -n "$(DISPLAY=$x xdotool search --onlyvisible --name '^Brixelon$' 2>/dev/null)" ]; }
expect_x_window() { # what, tree, then the environment
    local what=$1 tree=$2
    shift 2
    start "$tree" DISPLAY="$x" "$@"
    wait_until 20 x_window_shown || fail "$what: no main window on the X server after 20 s"
    [ ! -s "$work/program.log" ] || fail "$what: the program said something as it started"
    stop_program
}
# Its main window is made on weston: the client's side of the protocol, logged, shows it.
wayland_window_made() { grep -q 'set_app_id("brixelon")' "$work/program.log"; }
expect_wayland_window() { # what, tree, then the environment
    local what=$1 tree=$2
    shift 2
    start "$tree" WAYLAND_DEBUG=1 WAYLAND_DISPLAY=brixelon-test "$@"
    wait_until 20 wayland_window_made || fail "$what: no main window on weston after 20 s"
    stop_program
}

without_package="wayland: das Paket qt6-wayland ist nicht installiert"
expect_refusal "a Wayland session without qt6-wayland" without-wayland "$without_package; DISPLAY" \
    WAYLAND_DISPLAY=brixelon-test
expect_refusal "QT_QPA_PLATFORM=wayland without qt6-wayland" without-wayland "$without_package" \
    QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=brixelon-test
expect_refusal "QT_QPA_PLATFORM=wayland-egl without qt6-wayland" without-wayland \
    "wayland-egl: das Paket qt6-wayland ist nicht installiert" QT_QPA_PLATFORM=wayland-egl WAYLAND_DISPLAY=brixelon-test
expect_refusal "no platform plugins at all, with X" none \
    "$without_package; xcb: die Qt-Plattform ist nicht installiert" WAYLAND_DISPLAY=brixelon-test DISPLAY="$x"
expect_x_window "a Wayland session without qt6-wayland, with X" without-wayland WAYLAND_DISPLAY=brixelon-test
expect_x_window "QT_QPA_PLATFORM=wayland;xcb without qt6-wayland" without-wayland \
    "QT_QPA_PLATFORM=wayland;xcb" WAYLAND_DISPLAY=brixelon-test
expect_x_window "QT_QPA_PLATFORM=wayland;xcb, its Wayland display gone" all \
    "QT_QPA_PLATFORM=wayland;xcb" WAYLAND_DISPLAY=wayland-gone
expect_wayland_window "a Wayland session with X" all DISPLAY="$x"
expect_wayland_window "the platforms through QT_PLUGIN_PATH alone" none QT_PLUGIN_PATH="$work/plugins/all"
echo "platforms: the first that can start is started; without any, one line, exit code 1"
