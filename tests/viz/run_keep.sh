#!/usr/bin/env bash
# Runs the tests of what the page saves to keep (viewer/js/view/): the points as PLY and GLB,
# held to helixgen's CSV, and the WebM length mend, in node; the turntable movie in headless
# Chromium with software WebGL.
# Installs chromium and viewer/'s npm packages first when they are missing; 77 (a skip) when that
# cannot be done.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/viz/setup.sh
need_debian chromium || exit $?
need_npm || exit $?
export VIZ_OUT="${VIZ_OUT:-$PWD/build/viz}"
mkdir -p "$VIZ_OUT"
node --test tests/viz/keep_models.test.mjs tests/viz/keep_webm_duration.test.mjs tests/viz/keep_turntable.e2e.mjs
