#!/usr/bin/env bash
# Installs the Debian packages a test needs when they are missing, then runs the test:
#
#   need_packages.sh PACKAGE... [-- COMMAND [ARG...]]
#
# Installing takes root and Debian's archive. Where either is missing the test cannot run: this
# prints "skipped: cannot install PACKAGE..." and exits 77, which ctest reports as skipped
# (SKIP_RETURN_CODE 77). Without COMMAND it only installs, with the same exit status 0 or 77.
set -uo pipefail

packages=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  packages+=("$1")
  shift
done
[ $# -gt 0 ] && shift  # the --

need=()
for pkg in "${packages[@]}"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "== installing ${need[*]}"
  if [ "$(id -u)" -ne 0 ] ||
     ! { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 "${need[@]}" >/dev/null; }; then
    echo "skipped: cannot install ${need[*]} (needs root and Debian's archive; .ci/run installs it)"
    exit 77
  fi
fi
[ $# -eq 0 ] && exit 0
exec "$@"
