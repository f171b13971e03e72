#!/usr/bin/env bash
# Lintian on the Debian packages made afresh from the build, brixelon-cli and brixelon: no
# error, no warning, and no hardening tag, which lintian reports only as information.
# Usage: check-lintian.sh BUILD-DIRECTORY; exits 77 (skipped) where lintian is not installed.
set -euo pipefail
command -v lintian >/dev/null || { echo "lintian is not installed"; exit 77; }

build=$(realpath "${1:?build directory}")
work=$(mktemp -d "${TMPDIR:-/tmp}/brixelon-lintian.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Packed under a strict umask: what the package grants must not depend on the packager's.
(umask 077 && cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null)
packages=("$work"/package/brixelon-cli_*.deb "$work"/package/brixelon_*.deb)
for package in "${packages[@]}"; do
  [ -f "$package" ] || { echo "FAIL: cpack made no $(basename "$package")" >&2; exit 1; }
done
status=0
report=$(lintian --display-info --fail-on error,warning "${packages[@]}") || status=$?
[ -z "$report" ] || printf '%s\n' "$report"
if grep -q ' hardening-' <<<"$report"; then
  echo "FAIL: the binary lacks hardening" >&2
  status=1
fi
[ $status -eq 0 ] && echo "lintian: no error, no warning, hardened, in $(basename -a "${packages[@]}" | tr '\n' ' ')"
exit $status
