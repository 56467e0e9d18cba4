#!/usr/bin/env bash
# Installs the Debian packages a test needs when they are missing, then runs the test:
#
#   need_packages.sh PACKAGE... [-- COMMAND [ARG...]]
#
# Installing takes root and Debian's archive. Where either is missing the test cannot run: this
# prints "skipped: cannot install PACKAGE... (why)" and exits 77, which ctest reports as skipped
# (SKIP_RETURN_CODE 77). Without COMMAND it only installs, with the same exit status 0 or 77.
#
# Installers take turns and wait for apt's and dpkg's locks (apt_turns.sh), and look again at
# what is missing once their turn has come.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/apt_turns.sh" || exit 1

packages=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  packages+=("$1")
  shift
done
[ $# -gt 0 ] && shift  # the --

missing() {
  need=()
  for pkg in "${packages[@]}"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
  done
}

skip() {
  echo "skipped: cannot install ${need[*]} ($1)"
  exit 77
}

missing
if [ ${#need[@]} -gt 0 ]; then
  [ "$(id -u)" -eq 0 ] || skip "needs root; .ci/run installs it"
  take_apt_turn || skip "$turn_error"
  missing  # what the installer before this one put in place
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "== installing ${need[*]}"
  # Stale or missing package lists fail the install, not the update: an update that cannot reach
  # the archive leaves the lists there were.
  apt_waiting update -qq || echo "apt-get update failed: ${apt_error:-status $?}"
  apt_waiting install -y -qq "${need[@]}" || skip "apt-get install: ${apt_error:-no archive}"
fi
give_apt_turn
[ $# -eq 0 ] && exit 0
exec "$@"
