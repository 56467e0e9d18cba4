# Sourced by the visualisation test scripts: installs what they need when it is missing.
#   need_debian PKG...   install the packages not yet installed (tests/need_packages.sh); 77 when
#                        that cannot be done, which ctest reports as a skip
#   need_npm             npm ci in viewer/ when its packages are missing or older than the lock;
#                        77 when that fails
#   need_site_tools      what building the site and driving it in a browser take: emscripten
#                        (unless an emcc is on PATH), chromium and the npm packages; 77 as above

need_debian() {
  bash tests/need_packages.sh "$@"
}

need_npm() {
  if [ ! -d viewer/node_modules/three ] || [ ! -d viewer/node_modules/playwright-core ] \
     || [ viewer/package-lock.json -nt viewer/node_modules/.package-lock.json ]; then
    echo "== npm ci in viewer/"
    (cd viewer && npm ci --no-audit --no-fund --loglevel=error) ||
      { echo "skipped: cannot install the viewer's npm packages (npm ci in viewer/ failed)"; return 77; }
  fi
}

need_site_tools() {
  if ! command -v emcc >/dev/null 2>&1; then
    need_debian emscripten || return $?
  fi
  need_debian chromium || return $?
  need_npm
}
