#!/usr/bin/env bash
# The files that `cmake --install` puts under a prefix, and that the Debian package holds.
# Usage: check-install.sh BUILD-DIRECTORY
set -euo pipefail

build=$(realpath "${1:?build directory}")
work=$(mktemp -d "${TMPDIR:-/tmp}/brixelon-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

expected=(
  bin/brixelon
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
zcat "$work/prefix/share/doc/brixelon/changelog.gz" >"$work/changelog" || status=1

# A package of its own, made beside the build so that a package made there stays as it was.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null)
package=$(echo "$work"/package/brixelon_*.deb)
listing=$(dpkg-deb -c "$package")
for file in "${expected[@]}"; do
  grep -q " ./usr/$file\$" <<<"$listing" || { echo "FAIL: the package holds no /usr/$file" >&2; status=1; }
done
# The newest changelog entry is the version being packaged.
version=$(dpkg-deb -f "$package" Version)
changed=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$changed" = "$version" ] ||
  { echo "FAIL: the changelog's newest entry is $changed, the package is $version" >&2; status=1; }
[ $status -eq 0 ] && echo "install: all ${#expected[@]} files, installed and packaged"
exit $status
