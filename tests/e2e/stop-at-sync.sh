#!/usr/bin/env bash
# "Abbrechen" while the pieces of a split go to the disk, in the program's windows in a real X
# server. The program runs under strace, which holds each of its syncs for 1.5 s; the stop
# comes while the pieces' sync is held. The split then ends there, before its commit: the
# progress window says "Wird abgebrochen …" and goes, no error box comes, the old set beside
# the source stands byte for byte and no piece of the new one is left, nor the hidden work
# directory; the split dialog then splits the file anew, whole.
# Usage: stop-at-sync.sh PROGRAM
set -uo pipefail

program=$(realpath "${1:?program}")
if ! command -v strace >/dev/null; then
    echo "strace is missing"
    exit 77
fi

piece=1405068
stem=QUELLE
source_name=$stem.BIN
source_size=$((12 * piece + 4321)) # 13 pieces: from 8 on one syncfs puts them all on the disk
hold_us=1500000                    # microseconds for which strace holds each sync

work=$(mktemp -d "${TMPDIR:-/tmp}/brixelon-stop.XXXXXX")
source "$(dirname "$0")/xserver.sh"
strace_pid=""
# The program first, by its own id, and strace, which ends with it. A signal that comes while
# the progress window says that the split was already complete waits for its "Schließen".
end_traced_session() {
    if [ -n "$program_pid" ]; then
        kill "$program_pid" 2>/dev/null
        wait_until 10 program_ended || kill -KILL "$program_pid" 2>/dev/null
        wait "$strace_pid" 2>/dev/null
        program_pid=""
    fi
    end_x_session
}
trap end_traced_session EXIT

require_tools Xvfb xdotool xwininfo import cmp split sha256sum dbus-daemon gdbus
start_xvfb 1024x768
mkdir "$work/files" "$work/pieces" && mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
start_accessibility
files=$work/files
log=$work/strace.log
head -c "$source_size" /dev/urandom >"$files/$source_name"

# An old set of the same stem, as an earlier split of another file left it, with its checksum
# list; the directory as it then is stays in $work/before.
lay_old_set() { # size of the file it was split from
    rm -f "$files/$stem".[0-9]* "$files/SHA256SUMS"
    head -c "$1" /dev/urandom >"$files/$stem.ALT"
    (cd "$files" && "$program" split "$stem.ALT") >>"$work/program.log" 2>&1 || fail "the old set could not be laid"
    rm "$files/$stem.ALT"
    rm -rf "$work/before" && cp -a "$files" "$work/before"
}
listing() { (cd "$1" && find . -mindepth 1 -printf '%P\n' | sort); }
# The directory holds what it held, each file byte for byte.
as_before() {
    local name
    [ "$(listing "$files")" = "$(listing "$work/before")" ] ||
        fail "the directory holds $(listing "$files" | tr '\n' ' ')instead of $(listing "$work/before" | tr '\n' ' ')"
    while read -r name; do
        cmp "$work/before/$name" "$files/$name" >&2 || fail "$name is not as it was"
    done < <(listing "$files")
}

# The log's lines after the first $1 that tell of the pieces' sync held: the syncfs of the work
# directory, or, where each piece is synced by itself, the sync of one.
held_syncs() {
    tail -n +"$(($1 + 1))" "$log" | grep -E '(syncfs\(.*\.split\.tmp>|fdatasync\(.*\.split\.tmp/[0-9]+>).*\(DELAYED\)'
}
pieces_sync_held() { [ -n "$(held_syncs "$1")" ]; }
# A sync of what only a split that goes on writes: its checksum list, its commit marker.
commit_syncs() {
    tail -n +"$(($1 + 1))" "$log" | grep -E '\.split\.tmp/(SHA256SUMS|commit)'
}
# The earliest wall-clock time at which the program can go on from the sync that this line
# of the log tells of ("PID START CALL = RESULT (DELAYED) <TIME>"): strace holds it once it
# has returned, its start (-ttt) and its own time (-T) later.
release_of() {
    awk -v hold="$hold_us" '$2 ~ /^[0-9]+\.[0-9]+$/ && $NF ~ /^<[0-9.]+>$/ {
        printf "%.6f", $2 + substr($NF, 2, length($NF) - 2) + hold / 1e6 }' <<<"$1"
}
earlier() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

stopping_shown() { accessible_shown label "Wird abgebrochen …"; }
# Once the progress window has gone, the dialog has the focus, and keeps it: an error box
# would take it a moment later.
back_in_dialog() {
    wait_until 10 has_focus "$split" || fail "$1: the split dialog did not get the focus back"
    sleep 1
    has_focus "$split" && second_gone || fail "$1: a window came after the progress window"
    ! accessible_tree | grep -q '^ *alert: ' || fail "$1: an error box came"
}

# The program's own id, behind strace's.
(cd "$files" && exec strace -f -ttt -T -y -o "$log" -e trace=syncfs,fdatasync,fsync \
    -e inject=syncfs,fdatasync:delay_exit=$hold_us "$program" "$source_name") \
    >>"$work/program.log" 2>&1 &
strace_pid=$!
traced_child() { program_pid=$(ps -o pid= --ppid "$strace_pid" | tr -d ' '); [ -n "$program_pid" ]; }
wait_until 10 traced_child || fail "strace did not start the program"
# Given one file, the program opens the split dialog on it, the file chosen.
main=$(await_window Brixelon 233x145) || exit 1
split=$(await_window "Brixelon: Teilen" 409x345) || exit 1
wait_until 20 has_focus "$split" || fail "the split dialog did not get the keyboard focus"

# What the old set is made from, and how the stop is given.
cases=(
    "an old set of the same size|$source_size|abbrechen"
    "an old set of more pieces|$((16 * piece + 999))|escape"
    "an old set of fewer pieces|$((2 * piece + 17))|abbrechen"
)
for row in "${cases[@]}"; do
    IFS='|' read -r what old_size how <<<"$row"
    lay_old_set "$old_size"
    # A stop that comes after the hold has ended may be too late to be seen there; then the
    # split is stopped again, up to three times.
    for try in 1 2 3; do
        seen=$(wc -l <"$log")
        click "$split" 308 316 # Datei &aufteilen
        wait_until 20 pieces_sync_held "$seen" || fail "$what: no sync of the pieces was held: $(tail -n +"$((seen + 1))" "$log")"
        release=$(release_of "$(held_syncs "$seen" | head -1)")
        [ -n "$release" ] || fail "$what: the held sync's line has no times: $(held_syncs "$seen" | head -1)"
        progress=$(await_progress) || exit 1
        if [ "$how" = escape ]; then
            wait_until 10 has_focus "$progress" || fail "$what: the progress window did not get the keyboard focus"
            xdotool key Escape
            xdotool keyup Escape
        else
            abbrechen "$progress"
        fi
        wait_until 10 stopping_shown || fail "$what: the progress window did not say \"Wird abgebrochen …\""
        told=$(date +%s.%N) # by now the stop has been asked for
        wait_until 30 second_gone || fail "$what: the progress window stayed"
        back_in_dialog "$what"
        [ ! -e "$files/.$source_name.split.tmp" ] || fail "$what: the work directory .$source_name.split.tmp is left"
        as_before
        earlier "$told" "$release" && break
        echo "$what: the stop came only after the pieces' sync had been released (try $try)"
        [ "$try" -lt 3 ] || fail "$what: no stop came while the pieces' sync was held, in three tries"
    done
    # Asked for while the pieces' sync was held, the stop is seen when it returns: no more
    # is written that only a commit needs.
    late=$(commit_syncs "$seen")
    [ -z "$late" ] || fail "$what: the split went on after the stop, to $late"
    echo "$what, stopped by $how $(awk -v now="$told" -v release="$release" 'BEGIN { printf "%.2f", release - now }') s before the pieces' sync was released: the old set stands"
done

# The dialog splits again, and this time to the end: the new set alone, whole, with its list.
click "$split" 308 316 # Datei &aufteilen
await_progress >/dev/null || exit 1
wait_until 60 second_gone || fail "the split to the end did not end"
back_in_dialog "the split to the end"
(cd "$work/pieces" && split -b "$piece" -d -a 3 "$files/$source_name" "$stem.")
expected=$( (listing "$work/pieces"; printf '%s\n' "$source_name" SHA256SUMS) | sort)
[ "$(listing "$files")" = "$expected" ] || fail "the split to the end left $(listing "$files" | tr '\n' ' ')"
for name in $(listing "$work/pieces"); do
    cmp "$work/pieces/$name" "$files/$name" >&2 || fail "$name differs from its part of $source_name"
done
(cd "$files" && sha256sum --check --quiet SHA256SUMS) >&2 || fail "SHA256SUMS does not fit the pieces"

echo "each split stopped while its pieces' sync was held left the old set as it was; the dialog then split the file whole"
