#!/usr/bin/env bash
# Runs the tests of the page's record index (viewer/js/io/records/): on small fixtures, then
# against native helixgen and velkor_host ($HELIXGEN_PATH, $VELKOR_HOST_PATH) on fixtures and on
# real genomes from Debian's example packages, which the second test file fetches into $VIZ_OUT
# (apt-get download and dpkg -x, never installed). Installs viewer/'s npm packages first when they
# are missing (the annotation reader the records meet needs them); 77 (a skip) when that or the
# fetch cannot be done.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/viz/setup.sh
need_npm || exit $?
export VIZ_OUT="${VIZ_OUT:-$PWD/build/viz}"
log="$VIZ_OUT/records.tap"
mkdir -p "$VIZ_OUT"
node --test tests/viz/records.test.mjs tests/viz/records_native.test.mjs | tee "$log"
status=${PIPESTATUS[0]}
# The real files' tests skip, saying why, only when the packages cannot be fetched: ctest is told.
if [ "$status" -eq 0 ] && grep -q '^# skipped [1-9]' "$log"; then
  exit 77
fi
exit "$status"
