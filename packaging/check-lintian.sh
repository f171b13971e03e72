#!/usr/bin/env bash
# Lintian on a Debian package made afresh from the build: no error, no warning, and no
# hardening tag, which lintian reports only as information.
# Usage: check-lintian.sh BUILD-DIRECTORY; exits 77 (skipped) where lintian is not installed.
set -euo pipefail
command -v lintian >/dev/null || { echo "lintian is not installed"; exit 77; }

build=$(realpath "${1:?build directory}")
work=$(mktemp -d "${TMPDIR:-/tmp}/brixelon-lintian.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Packed under a strict umask: what the package grants must not depend on the packager's.
(umask 077 && cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null)
status=0
report=$(lintian --display-info --fail-on error,warning "$work"/package/brixelon_*.deb) || status=$?
[ -z "$report" ] || printf '%s\n' "$report"
if grep -q ' hardening-' <<<"$report"; then
  echo "FAIL: the binary lacks hardening" >&2
  status=1
fi
[ $status -eq 0 ] && echo "lintian: no error, no warning, hardened"
exit $status
