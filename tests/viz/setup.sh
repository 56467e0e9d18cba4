# Sourced by the visualisation test scripts: installs what they need when it is missing.
#   need_debian PKG...   apt-get install the packages not yet installed; 1 when that fails
#   need_npm             npm ci in viewer/ when its packages are missing or older than the lock

need_debian() {
  local need=() pkg
  for pkg in "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
  done
  [ ${#need[@]} -eq 0 ] && return 0
  echo "== installing ${need[*]}"
  # Another test may hold the lock for a while; wait for it instead of failing.
  apt-get -o DPkg::Lock::Timeout=600 update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${need[@]}" >/dev/null ||
    { echo "could not install ${need[*]}" >&2; return 1; }
}

need_npm() {
  if [ ! -d viewer/node_modules/three ] || [ ! -d viewer/node_modules/playwright-core ] \
     || [ viewer/package-lock.json -nt viewer/node_modules/.package-lock.json ]; then
    echo "== npm ci in viewer/"
    (cd viewer && npm ci --no-audit --no-fund --loglevel=error) || { echo "npm ci failed" >&2; return 1; }
  fi
}
