#!/usr/bin/env bash
# Runs the tests of the PNG plot (tools/plot_spiral.py) and of the 3D viewer
# (viewer/), installing what they need first when it is missing:
#   Debian: python3-matplotlib, python3-numpy, chromium, tabix (bgzip);  npm: viewer/ from its
#   lock file.
#
#   VIZ_SPIRAL_CSV  spiral CSV to test with (default: build/generator/helixgen's
#                   lambda CSV when that is built, else a generated one)
#   VIZ_FRAMES_CSV  frames CSV to test with (default: build/host/velkor_host's
#                   lambda frames when that is built, else a generated one)
#   VIZ_OUT         where pictures and generated CSVs go (default: build/viz)
set -uo pipefail
cd "$(dirname "$0")/../.."

# Exit status 77 (skipped) when what is missing cannot be installed.
source tests/viz/setup.sh
need_debian python3-matplotlib python3-numpy chromium tabix || exit $?
need_npm || exit $?

export VIZ_OUT="${VIZ_OUT:-$PWD/build/viz}"
mkdir -p "$VIZ_OUT"
if [ -z "${VIZ_SPIRAL_CSV:-}" ]; then
  VIZ_SPIRAL_CSV="$(/usr/bin/python3 tests/viz/fixtures.py resolve "$VIZ_OUT")" || exit 1
  export VIZ_SPIRAL_CSV
fi
if [ -z "${VIZ_FRAMES_CSV:-}" ]; then
  VIZ_FRAMES_CSV="$(/usr/bin/python3 tests/viz/fixtures.py resolve-frames "$VIZ_OUT")" || exit 1
  export VIZ_FRAMES_CSV
fi
echo "== spiral CSV: $VIZ_SPIRAL_CSV"
echo "== frames CSV: $VIZ_FRAMES_CSV"

failed=0
echo "== plot_spiral.py"
/usr/bin/python3 tests/viz/test_plot_spiral.py || failed=1
echo "== viewer: CSV reader and picker"
node --test tests/viz/viewer_csv.test.mjs || failed=1
echo "== viewer: gzip and bgzip decompressed, and what is refused (node and headless Chromium)"
node --test tests/viz/gunzip.test.mjs || failed=1
echo "== viewer: drawing in parts"
node --test tests/viz/drawing_parts.test.mjs || failed=1
echo "== viewer: the page's modules by folder"
node --test tests/viz/page_imports.test.mjs || failed=1
echo "== viewer: serve.mjs from the command line"
node --test tests/viz/serve_cli.test.mjs || failed=1
echo "== viewer: serve.mjs keeps to its folder and to its own Host"
node --test tests/viz/serve_paths.test.mjs || failed=1
echo "== viewer: serve.mjs under a limit of 64 descriptors, with unreadable and vanishing files"
node --test tests/viz/serve_files.test.mjs || failed=1
echo "== viewer: end to end in headless Chromium"
node --test tests/viz/viewer.e2e.mjs || failed=1

if [ "$failed" -ne 0 ]; then
  echo "visualisation tests FAILED" >&2
  exit 1
fi
echo "visualisation tests passed (pictures in $VIZ_OUT)"
