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

if ! command -v emcc >/dev/null 2>&1; then
  need_debian emscripten || exit $?
fi
need_debian chromium || exit $?
need_npm || exit $?  # playwright-core, which drives chromium

build="${HELIX_BUILD_DIR:-build}"
echo "== building the npm package in $build/npm"
cmake --build "$build" --target velkor_npm || { echo "the package did not build" >&2; exit 1; }
version="${HELIX_VERSION:?}"
tarball=$(cd "$build/npm" && pwd -P)/velkor-wasm-$version.tgz
[ -f "$tarball" ] || { echo "no $tarball" >&2; exit 1; }

scratch="${NPM_OUT:-$PWD/build/npm_test}/scratch"
rm -rf "$scratch"
mkdir -p "$scratch"
echo '{ "private": true }' >"$scratch/package.json"
(cd "$scratch" && npm install --offline --no-audit --no-fund --loglevel=error "$tarball") ||
  { echo "npm install of the tarball failed" >&2; exit 1; }
cp tests/npm/page/index.html tests/npm/page/page.mjs "$scratch/"

NPM_SCRATCH=$scratch NPM_TARBALL=$tarball node --test tests/npm/package.test.mjs || exit 1
rm -rf "$scratch"
