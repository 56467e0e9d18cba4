#!/usr/bin/env bash
# Unpacks Debian packages of example data for tests, without installing them:
#
#   fetch_debian_examples.sh DEST PACKAGE...
#
# Each PACKAGE is fetched with apt-get download and unpacked with dpkg -x into DEST/PACKAGE (once;
# DEST/PACKAGE/.unpacked marks it done). Tests that fetch into one DEST take turns on its lock; a
# refresh of the package lists takes its turn with the installers and waits for apt's own locks
# (apt_turns.sh). Prints DEST. Exits 77 ("skipped: cannot fetch PACKAGE…") when the archive
# cannot be reached, which ctest reports as skipped.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/apt_turns.sh" || exit 1
dest="${1:?usage: fetch_debian_examples.sh DEST PACKAGE...}"
shift
mkdir -p "$dest" || exit 1
exec 8>"$dest/.lock"
flock 8

need=()
for pkg in "$@"; do
  [ -e "$dest/$pkg/.unpacked" ] || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  debs="$dest/.debs"
  mkdir -p "$debs"
  fetch() { (cd "$debs" && apt_waiting download -qq "${need[@]}"); }
  if ! fetch; then
    # The package lists may be missing or old; refreshing them takes root.
    if [ "$(id -u)" -ne 0 ] || ! take_apt_turn || ! apt_waiting update -qq || ! give_apt_turn || ! fetch; then
      echo "skipped: cannot fetch ${need[*]} from Debian's archive (${apt_error:-${turn_error:-apt-get download failed}})"
      exit 77
    fi
  fi
  for pkg in "${need[@]}"; do
    deb=$(ls "$debs/${pkg}"_*.deb 2>/dev/null | head -n 1)
    rm -rf "$dest/$pkg"
    if [ -z "$deb" ] || ! dpkg -x "$deb" "$dest/$pkg"; then
      echo "cannot unpack $pkg (${deb:-no .deb downloaded})" >&2
      exit 1
    fi
    touch "$dest/$pkg/.unpacked"
    rm -f "$deb"
  done
fi
echo "$dest"
