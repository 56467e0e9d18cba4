#!/usr/bin/env bash
# Runs the end-to-end tests of the page as the engine's and helixgen's host (wasm_viewer.e2e.mjs)
# and of its controls (viewer_ui.e2e.mjs, the spiral's runs in spiral_runs.e2e.mjs, a view shared by
# its link in share_view.e2e.mjs, on lambda, V. cholerae of the example_genomes fixture and the
# Prokka assembly with its GFF3 of any2fasta-examples), the annotation readers' loading in the site
# (annotations_site.e2e.mjs), annotations on the page on real files (annotations_page.e2e.mjs,
# which fetches Debian's example packages), the composition tracks as the page colours by them
# (page_tracks.e2e.mjs, E. coli from HELIX_EXAMPLE_GENOMES) and what its panel saves to keep
# (page_keep.e2e.mjs), compressed files read as their decompressed files
# (compressed_files.e2e.mjs, on a real genome of the example_genomes fixture and its bgzip made by
# Debian's bgzip from tabix), and the records' list, one record alone and Go to base by record
# (records_page.e2e.mjs, on the same fixture and any2fasta-examples' Prokka assembly, fetched into
# $VIZ_OUT/debian_examples), and every request to the page's workers answered whatever fails
# (worker_answers.e2e.mjs). Each test has a timeout of its own (page_test.mjs): a hang fails
# that test, by name. It installs emscripten, chromium and the npm packages when they are
# missing, builds the viewer's site in the build tree, and compares the page's results with the
# native programs': first the page's check of a dropped file (input_checks.test.mjs), then the
# page itself.
#
#   HELIX_BUILD_DIR  the build tree (default build); its `viewer` target builds the site
#   VELKOR_HOST_PATH, HELIXGEN_PATH, VIZ_OUT  as wasm_viewer.e2e.mjs reads them
#
# Exit status 77 (a skip) when emscripten cannot be installed here.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/viz/setup.sh

need_site_tools || exit $?
need_debian tabix || exit $?

build="${HELIX_BUILD_DIR:-build}"
echo "== building the viewer's site in $build/viewer"
cmake --build "$build" --target viewer || { echo "the site did not build" >&2; exit 1; }
export VIEWER_SITE="${VIEWER_SITE:-$build/viewer}"
export VIZ_OUT="${VIZ_OUT:-$PWD/build/viz}"
mkdir -p "$VIZ_OUT"
failed=0
node --test tests/viz/input_checks.test.mjs tests/viz/generator_plan.test.mjs || failed=1
node --test tests/viz/annotations_site.e2e.mjs || failed=1
node --test tests/viz/wasm_viewer.e2e.mjs || failed=1
node --test tests/viz/viewer_ui.e2e.mjs || failed=1
node --test tests/viz/spiral_runs.e2e.mjs || failed=1
node --test tests/viz/page_tracks.e2e.mjs || failed=1
node --test tests/viz/page_keep.e2e.mjs || failed=1
node --test tests/viz/annotations_page.e2e.mjs || failed=1
node --test tests/viz/share_view.e2e.mjs || failed=1
node --test tests/viz/compressed_files.e2e.mjs || failed=1
node --test tests/viz/records_page.e2e.mjs || failed=1
node --test tests/viz/worker_answers.e2e.mjs || failed=1
exit $failed
