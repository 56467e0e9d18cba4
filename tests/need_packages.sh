#!/usr/bin/env bash
# Installs the Debian packages a test needs when they are missing, then runs the test:
#
#   need_packages.sh PACKAGE... [-- COMMAND [ARG...]]
#
# Installing takes root and Debian's archive. Where either is missing the test cannot run: this
# prints "skipped: cannot install PACKAGE... (why)" and exits 77, which ctest reports as skipped
# (SKIP_RETURN_CODE 77). Without COMMAND it only installs, with the same exit status 0 or 77.
#
# Installers take turns: every run of this script on the machine, from any clone, installs only
# while it holds an flock on /var/lib/dpkg (the folder; dpkg's and apt's own locks are fcntl
# locks on files, which flock does not touch), and looks again at what is missing once it has
# it. A lock of apt's or dpkg's that another program holds (apt-get, unattended-upgrades) is
# waited for: apt-get tries again while it says it could not get a lock.
set -uo pipefail

packages=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  packages+=("$1")
  shift
done
[ $# -gt 0 ] && shift  # the --

# How long another installer's turn, or a lock of apt's, is waited for.
turn_wait=900
lock_wait=600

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

# apt-get ARG..., tried again while a lock is held, for up to lock_wait seconds. Its errors are
# kept in apt_error.
apt_waiting() {
  local until=$((SECONDS + lock_wait)) err
  err=$(mktemp) || return 1
  while :; do
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" >/dev/null 2>"$err"
    local status=$?
    apt_error=$(grep -E '^(E|Err):' "$err" | head -n 3 | paste -sd ' ' -)
    if [ "$status" -eq 0 ] || ! grep -qE 'Could not get lock|Unable to lock|Unable to acquire' "$err" ||
       [ "$SECONDS" -ge "$until" ]; then
      rm -f "$err"
      return "$status"
    fi
    sleep 1
  done
}

missing
if [ ${#need[@]} -gt 0 ]; then
  [ "$(id -u)" -eq 0 ] || skip "needs root; .ci/run installs it"
  exec 9</var/lib/dpkg || skip "no /var/lib/dpkg: not a Debian system"
  flock -w "$turn_wait" 9 || skip "another installer kept its turn for ${turn_wait} s"
  missing  # what the installer before this one put in place
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "== installing ${need[*]}"
  # Stale or missing package lists fail the install, not the update: an update that cannot reach
  # the archive leaves the lists there were.
  apt_waiting update -qq || echo "apt-get update failed: ${apt_error:-status $?}"
  apt_waiting install -y -qq "${need[@]}" || skip "apt-get install: ${apt_error:-no archive}"
fi
exec 9<&-
[ $# -eq 0 ] && exit 0
exec "$@"
