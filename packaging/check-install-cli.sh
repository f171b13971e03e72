#!/usr/bin/env bash
# brixelon-cli alone, as a server without a display has it: on a pristine Debian it brings no
# other package, Qt least of all; unpacked alone, it splits, joins and checks, loads no Qt,
# and says that the windows are another package's.
# What apt would install is worked out against an empty system holding nothing but what every
# Debian system holds (its essential and required packages), from apt's package lists, without
# touching the machine's own; skipped (77) where apt has no lists to work it out from.
# Usage: check-install-cli.sh BUILD-DIRECTORY
set -euo pipefail

build=$(realpath "${1:?build directory}")
work=$(mktemp -d "${TMPDIR:-/tmp}/brixelon-install-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
failure() { echo "FAIL: $*" >&2; status=1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null 2>&1)
cli=$(echo "$work"/package/brixelon-cli_*.deb)
windows=$(echo "$work"/package/brixelon_*.deb)
dpkg-deb -x "$cli" "$work/root"
brixelon=$work/root/usr/bin/brixelon

# Split and join with it, and check the pieces.
mkdir "$work/files"
head -c 3000000 /dev/urandom >"$work/files/ARCHIV.ZIP"
(cd "$work/files" && "$brixelon" split ARCHIV.ZIP) || failure "brixelon-cli's split failed"
[ "$(cd "$work/files" && ls ARCHIV.0*)" = "$(printf 'ARCHIV.000\nARCHIV.001\nARCHIV.002')" ] ||
  failure "the split gave $(cd "$work/files" && ls | tr '\n' ' ')"
"$brixelon" check "$work/files/ARCHIV.000" >"$work/check" || failure "brixelon-cli's check failed: $(cat "$work/check")"
"$brixelon" join -o "$work/files/ZIEL.ZIP" "$work/files/ARCHIV.000" || failure "brixelon-cli's join failed"
cmp "$work/files/ZIEL.ZIP" "$work/files/ARCHIV.ZIP" || failure "the join differs from the source"

# The windows are not there.
code=0
env -u DISPLAY -u WAYLAND_DISPLAY "$brixelon" >/dev/null 2>"$work/err" || code=$?
[ $code = 1 ] && [ "$(cat "$work/err")" = "brixelon: Die Fenster sind nicht installiert (Paket brixelon)." ] ||
  failure "brixelon-cli without arguments gave $code: $(cat "$work/err")"

# Its binary loads the C library, the C++ runtime and Nettle for the checksums (all three on
# every Debian system, Nettle through apt's own TLS library), nothing of Qt or X, and its
# package asks for no more.
others=$(ldd "$brixelon" | awk '$1 ~ /^lib/ { print $1 }' | { grep -vxE 'lib(c|m|gcc_s|stdc\+\+|nettle)\.so\.[0-9]+' || true; } | tr '\n' ' ')
[ -z "$others" ] || failure "brixelon-cli's brixelon loads $others"
depends=$(dpkg-deb -f "$cli" Depends)
others=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends" | { grep -vxE 'libc6|libgcc-s1|libstdc\+\+6|libnettle8' || true; } | tr '\n' ' ')
[ -z "$others" ] || failure "brixelon-cli depends on $others: $depends"
for field in Recommends Suggests Pre-Depends; do
  [ -z "$(dpkg-deb -f "$cli" "$field")" ] || failure "brixelon-cli has $field: $(dpkg-deb -f "$cli" "$field")"
done

# What apt would install on a pristine system, with and without the packages.
base=$(apt-cache dumpavail | awk -v RS= '/\nPriority: required/ || /\nEssential: yes/ {
         match($0, /^Package: [^\n]*/); print substr($0, 10, RLENGTH - 9) }' | sort -u)
if [ -z "$base" ]; then
  [ $status -eq 0 ] && echo "apt has no package lists: what brixelon-cli brings with it is not worked out"
  exit $((status == 0 ? 77 : status))
fi
: >"$work/empty-status"
installed() { # apt-get options and packages: the packages that apt would install
  apt-get -s -o Dir::State::status="$work/empty-status" install "$@" $base 2>&1 |
    sed -n 's/^Inst \([^ ]*\) .*/\1/p' | sort
}
installed --no-install-recommends >"$work/pristine"
[ -s "$work/pristine" ] || failure "apt cannot install a pristine system"
installed --no-install-recommends "$cli" >"$work/with-cli"
added=$(comm -13 "$work/pristine" "$work/with-cli" | tr '\n' ' ')
[ "$added" = "brixelon-cli " ] || failure "brixelon-cli brings with it: $added"
# Where the windows come too, Qt does, and with the recommendations its Wayland platform: what
# the way above would have seen.
installed "$cli" "$windows" >"$work/with-windows"
added=$(comm -13 "$work/pristine" "$work/with-windows")
for package in brixelon libqt6widgets6 qt6-wayland; do
  grep -qx "$package" <<<"$added" || failure "the windows' package does not bring $package"
done
[ $status -eq 0 ] && echo "brixelon-cli alone: splits, joins and checks; on a pristine system it brings nothing, no Qt;" \
  "both packages, with the recommendations, add $(wc -l <<<"$added"), themselves included"
exit $status
