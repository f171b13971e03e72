#!/usr/bin/env bash
# The files that `cmake --install` puts under a prefix, and that the Debian package holds; in
# both, brixelon loads no Qt and starts the windows from libexec.
# Usage: check-install.sh BUILD-DIRECTORY
set -euo pipefail

build=$(realpath "${1:?build directory}")
work=$(mktemp -d "${TMPDIR:-/tmp}/brixelon-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

expected=(
  bin/brixelon
  libexec/brixelon/brixelon-fenster
  share/applications/brixelon.desktop
  share/bash-completion/completions/brixelon
  share/doc/brixelon/changelog.gz
  share/doc/brixelon/copyright
  share/icons/hicolor/16x16/apps/brixelon.png
  share/icons/hicolor/32x32/apps/brixelon.png
  share/icons/hicolor/48x48/apps/brixelon.png
  share/icons/hicolor/64x64/apps/brixelon.png
  share/icons/hicolor/128x128/apps/brixelon.png
  share/icons/hicolor/256x256/apps/brixelon.png
  share/icons/hicolor/scalable/apps/brixelon.svg
  share/man/man1/brixelon.1.gz
  share/metainfo/org.example.brixelon.metainfo.xml
)

cmake --install "$build" --prefix "$work/prefix" >/dev/null
status=0
for file in "${expected[@]}"; do
  [ -f "$work/prefix/$file" ] || { echo "FAIL: cmake --install gives no $file" >&2; status=1; }
done
gzip -t "$work/prefix/share/man/man1/brixelon.1.gz" || status=1

# Without a display the windows, and only they, say so and end with 1: brixelon found them.
starts_windows() { # ROOT, where bin/brixelon lies
    local code=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$1/bin/brixelon" >/dev/null 2>"$work/err" || code=$?
    [ $code = 1 ] && grep -q '^brixelon: Die Fenster brauchen eine grafische Anzeige' "$work/err" ||
        { echo "FAIL: $1/bin/brixelon did not start the windows (exit $code): $(cat "$work/err")" >&2; status=1; }
    if ldd "$1/bin/brixelon" | grep -i 'libqt'; then
        echo "FAIL: $1/bin/brixelon loads Qt" >&2
        status=1
    fi
}
starts_windows "$work/prefix"
zcat "$work/prefix/share/doc/brixelon/changelog.gz" >"$work/changelog" || status=1

# A package of its own, made beside the build so that a package made there stays as it was.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null)
package=$(echo "$work"/package/brixelon_*.deb)
listing=$(dpkg-deb -c "$package")
for file in "${expected[@]}"; do
  grep -q " ./usr/$file\$" <<<"$listing" || { echo "FAIL: the package holds no /usr/$file" >&2; status=1; }
done
dpkg-deb -x "$package" "$work/root"
starts_windows "$work/root/usr"
# The newest changelog entry is the version being packaged.
version=$(dpkg-deb -f "$package" Version)
changed=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$changed" = "$version" ] ||
  { echo "FAIL: the changelog's newest entry is $changed, the package is $version" >&2; status=1; }

# Without its window program, brixelon says which it looked for.
rm "$work/prefix/libexec/brixelon/brixelon-fenster"
code=0
"$work/prefix/bin/brixelon" 2>"$work/err" || code=$?
[ $code = 1 ] && grep -q "^brixelon: Das Fensterprogramm $work/prefix/libexec/brixelon/brixelon-fenster kann nicht gestartet werden: Datei oder Verzeichnis nicht gefunden.\$" "$work/err" ||
    { echo "FAIL: without its window program brixelon gave $code: $(cat "$work/err")" >&2; status=1; }
[ $status -eq 0 ] && echo "install: all ${#expected[@]} files, installed and packaged; the windows start from libexec"
exit $status
