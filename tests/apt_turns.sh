# Sourced by the scripts that run apt-get for the tests (need_packages.sh, fetch_debian_examples.sh):
# they take turns, and wait for the locks of apt and dpkg that other programs hold.
#
# Turns: every such script on the machine, from any clone, runs apt-get only while it holds an
# flock on /var/lib/dpkg (the folder; dpkg's and apt's own locks are fcntl locks on files, which
# flock does not touch). A lock of apt's or dpkg's that another program holds (apt-get,
# unattended-upgrades) is waited for: apt-get tries again while it says it could not get a lock.

# How long another script's turn, or a lock of apt's, is waited for.
turn_wait=900
lock_wait=600

# Takes this script's turn on descriptor 9; fails with the reason in turn_error.
take_apt_turn() {
  exec 9</var/lib/dpkg || { turn_error="no /var/lib/dpkg: not a Debian system"; return 1; }
  flock -w "$turn_wait" 9 || { turn_error="another installer kept its turn for ${turn_wait} s"; return 1; }
}

give_apt_turn() { exec 9<&-; }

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
