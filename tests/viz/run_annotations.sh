#!/usr/bin/env bash
# Runs the tests of the page's annotation decoders (viewer/js/io/annotations/): on small fixtures,
# then on real files from Debian's example packages, which the second test file fetches into
# $VIZ_OUT/debian_examples (apt-get download and dpkg -x, never installed). Installs viewer/'s npm
# packages first when they are missing; 77 (a skip) when that cannot be done.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/viz/setup.sh
need_npm || exit $?
export VIZ_OUT="${VIZ_OUT:-$PWD/build/viz}"
log="$VIZ_OUT/annotations.tap"
mkdir -p "$VIZ_OUT"
node --test tests/viz/annotations.test.mjs tests/viz/feature_lookup.test.mjs tests/viz/annotations_real.test.mjs | tee "$log"
status=${PIPESTATUS[0]}
# The real files' tests skip, saying why, only when the packages cannot be fetched: ctest is told.
if [ "$status" -eq 0 ] && grep -q '^# skipped [1-9]' "$log"; then
  exit 77
fi
exit "$status"
