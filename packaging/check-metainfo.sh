#!/usr/bin/env bash
# The AppStream entry as a distribution's checker validates it: pedantic, and with the network,
# so that every picture and address it names is fetched and must exist. Skipped (77) where
# appstreamcli is not installed or there is no network: the Debian project's web site, which
# such a checker reaches, does not answer.
# Usage: check-metainfo.sh METAINFO-FILE
set -uo pipefail

metainfo=$(realpath "${1:?metainfo file}")
command -v appstreamcli >/dev/null || { echo "appstreamcli is not installed"; exit 77; }
timeout 10 bash -c 'exec 3<>/dev/tcp/www.debian.org/443' 2>/dev/null ||
  { echo "no network: what the entry names cannot be fetched"; exit 77; }
appstreamcli validate --pedantic --explain "$metainfo"
