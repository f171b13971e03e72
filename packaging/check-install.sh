#!/usr/bin/env bash
# The files that `cmake --install` puts under a prefix, and those that the two Debian packages
# hold, each its own: in both, brixelon loads no Qt and starts the windows from libexec, and
# the desktop entry starts them there.
# Usage: check-install.sh BUILD-DIRECTORY
set -euo pipefail

build=$(realpath "${1:?build directory}")
work=$(mktemp -d "${TMPDIR:-/tmp}/brixelon-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The command line, for a server.
cli_files=(
  bin/brixelon
  share/bash-completion/completions/brixelon
  share/doc/brixelon-cli/changelog.gz
  share/doc/brixelon-cli/copyright
  share/man/man1/brixelon.1.gz
  share/man/de/man1/brixelon.1.gz
)
# The windows.
windows_files=(
  libexec/brixelon/brixelon-fenster
  share/applications/brixelon.desktop
  share/doc/brixelon/changelog.gz
  share/doc/brixelon/copyright
  share/icons/hicolor/16x16/apps/brixelon.png
  share/icons/hicolor/32x32/apps/brixelon.png
  share/icons/hicolor/48x48/apps/brixelon.png
  share/icons/hicolor/64x64/apps/brixelon.png
  share/icons/hicolor/128x128/apps/brixelon.png
  share/icons/hicolor/256x256/apps/brixelon.png
  share/icons/hicolor/scalable/apps/brixelon.svg
  share/metainfo/org.example.brixelon.metainfo.xml
)
status=0
failure() { echo "FAIL: $*" >&2; status=1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for file in "${cli_files[@]}" "${windows_files[@]}"; do
  [ -f "$work/prefix/$file" ] || failure "cmake --install gives no $file"
done
gzip -t "$work/prefix/share/man/man1/brixelon.1.gz" || status=1
gzip -t "$work/prefix/share/man/de/man1/brixelon.1.gz" || status=1
# The English page where man looks by default, the German where it looks for a German user.
zgrep -q '^\.SH NAME$' "$work/prefix/share/man/man1/brixelon.1.gz" || failure "man1/brixelon.1 is not the English page"
zgrep -q '^\.SH BEZEICHNUNG$' "$work/prefix/share/man/de/man1/brixelon.1.gz" ||
  failure "de/man1/brixelon.1 is not the German page"
if command -v man >/dev/null; then
  for directory in de/man1 man1; do
    language=${directory%%/*}
    [ "$language" = de ] || language=en
    page=$(MANPATH="$work/prefix/share/man" LANGUAGE=$language LC_ALL=C.UTF-8 man -w brixelon)
    expected=$work/prefix/share/man/$directory/brixelon.1.gz
    [ "$page" = "$expected" ] || failure "man -w brixelon for LANGUAGE=$language gives $page, not $expected"
  done
fi

# Without a display the windows, and only they, say so and end with 1: brixelon found them;
# and the desktop entry names the windows' program where it lies under ROOT's PREFIX.
starts_windows() { # ROOT PREFIX
    local code=0 program="$2/libexec/brixelon/brixelon-fenster"
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$1$2/bin/brixelon" >/dev/null 2>"$work/err" || code=$?
    [ $code = 1 ] && grep -q '^brixelon: Die Fenster brauchen eine grafische Anzeige' "$work/err" ||
        failure "$1$2/bin/brixelon did not start the windows (exit $code): $(cat "$work/err")"
    if ldd "$1$2/bin/brixelon" | grep -i 'libqt'; then
        failure "$1$2/bin/brixelon loads Qt"
    fi
    grep -qx "Exec=$program %F" "$1$2/share/applications/brixelon.desktop" ||
        failure "the desktop entry does not start $program: $(grep '^Exec' "$1$2/share/applications/brixelon.desktop")"
}
starts_windows "" "$work/prefix"
zcat "$work/prefix/share/doc/brixelon/changelog.gz" >"$work/changelog" || status=1

# The packages, made beside the build so that a package made there stays as it was: each holds
# its own files and none of the other's.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null)
holds_only() { # PACKAGE FILE...
    local package=$1 listed
    shift
    listed=$(dpkg-deb -c "$package" | sed -n 's|.* \./usr/\(.*[^/]\)$|\1|p' | sort)
    [ "$listed" = "$(printf '%s\n' "$@" | sort)" ] ||
        failure "$(basename "$package") does not hold exactly its files:" \
            "$(diff <(printf '%s\n' "$@" | sort) - <<<"$listed" | grep '^[<>]' | tr '\n' ' ')"
}
holds_only "$work"/package/brixelon-cli_*.deb "${cli_files[@]}"
holds_only "$work"/package/brixelon_*.deb "${windows_files[@]}"
for package in "$work"/package/*.deb; do
  dpkg-deb -x "$package" "$work/root"
done
starts_windows "$work/root" /usr
# The newest changelog entry is the version being packaged.
version=$(dpkg-deb -f "$work"/package/brixelon_*.deb Version)
changed=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$changed" = "$version" ] || failure "the changelog's newest entry is $changed, the package is $version"

# A window program that is there but may not be run (no execute bit: root neither) is named,
# with why.
chmod a-x "$work/prefix/libexec/brixelon/brixelon-fenster"
code=0
"$work/prefix/bin/brixelon" 2>"$work/err" || code=$?
[ $code = 1 ] && grep -q "^brixelon: Das Fensterprogramm $work/prefix/libexec/brixelon/brixelon-fenster kann nicht gestartet werden: Keine Berechtigung.\$" "$work/err" ||
    failure "with its window program not executable brixelon gave $code: $(cat "$work/err")"
# Without it, brixelon says which package brings it.
rm "$work/prefix/libexec/brixelon/brixelon-fenster"
code=0
"$work/prefix/bin/brixelon" 2>"$work/err" || code=$?
[ $code = 1 ] && [ "$(cat "$work/err")" = "brixelon: Die Fenster sind nicht installiert (Paket brixelon)." ] ||
    failure "without its window program brixelon gave $code: $(cat "$work/err")"
[ $status -eq 0 ] &&
  echo "install: all $((${#cli_files[@]} + ${#windows_files[@]})) files, installed and in their packages; the windows start from libexec"
exit $status
