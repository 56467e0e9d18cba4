#!/usr/bin/env bash
# Builds the npm package velkor-wasm (the viewer build's target velkor_npm), installs the tarball
# into a scratch folder as a user would, offline, and runs package.test.mjs there: in node and in
# a page in headless Chromium, against velkor_host.
#
#   HELIX_BUILD_DIR  the build tree (default build)
#   NPM_OUT          where the scratch folder goes (default build/npm_test)
#   VELKOR_HOST_PATH, HELIX_LAMBDA_FASTA, VELKOR_FIXTURES, HELIX_VERSION  as package.test.mjs reads them
#
# Exit status 77 (a skip) when emscripten, chromium or the viewer's npm packages cannot be installed.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/viz/setup.sh

need_site_tools || exit $?

build="${HELIX_BUILD_DIR:-build}"
echo "== building the npm package in $build/npm"
cmake --build "$build" --target velkor_npm || { echo "the package did not build" >&2; exit 1; }
version="${HELIX_VERSION:?}"
tarball=$(cd "$build/npm" && pwd -P)/velkor-wasm-$version.tgz
[ -f "$tarball" ] || { echo "no $tarball" >&2; exit 1; }

# The fenced block after the README's line <!-- NAME: run by tests/npm/run.sh -->.
readme_block() {
  awk -v marker="<!-- $1: run by tests/npm/run.sh -->" '
    $0 == marker { found = 1; next }
    found == 1 && /^```/ { found = 2; next }
    found == 2 && /^```/ { exit }
    found == 2 { print }' README.md
}

# The README's lines, as they stand, in a folder whose build/ is this build tree and whose
# examples/ and data/ are the source tree's: they install the package into a project folder and
# run the example there on the lambda genome.
top="${NPM_OUT:-$PWD/build/npm_test}/readme"
rm -rf "$top"
mkdir -p "$top"
ln -s "$(cd "$build" && pwd -P)" "$top/build"
ln -s "$PWD/examples" "$PWD/data" "$top/"
install_lines=$(readme_block npm-install)
[ -n "$install_lines" ] || { echo "README.md has no npm-install block" >&2; exit 1; }
echo "== README npm-install:"$'\n'"$install_lines"
cmake_stand_in="$top/bin/cmake"
mkdir -p "$top/bin"
# The configure and build lines are this build's own, just done above.
printf '#!/bin/sh\necho "(cmake $*: the build tree of this test)"\n' >"$cmake_stand_in"
chmod +x "$cmake_stand_in"
example=$(cd "$top" && PATH="$top/bin:$PATH" npm_config_offline=true npm_config_audit=false npm_config_fund=false \
  bash -euo pipefail -c "$install_lines") || { echo "the README's npm lines failed: $example" >&2; exit 1; }
echo "$example"
scratch="$top/my-page"
[ -d "$scratch/node_modules/velkor-wasm" ] || { echo "the README's lines installed no velkor-wasm" >&2; exit 1; }
grep -q "^[0-9]* 48502 " <<<"$example" || { echo "the README's npm example gave no frame of the lambda genome" >&2; exit 1; }
cp tests/npm/page/index.html tests/npm/page/page.mjs "$scratch/"

NPM_SCRATCH=$scratch NPM_TARBALL=$tarball node --test tests/npm/package.test.mjs || exit 1
rm -rf "$top"
