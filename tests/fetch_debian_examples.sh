#!/usr/bin/env bash
# Unpacks Debian packages of example data for tests, without installing them:
#
#   fetch_debian_examples.sh DEST PACKAGE...
#
# Each PACKAGE is fetched with apt-get download and unpacked with dpkg -x into DEST/PACKAGE (once;
# DEST/PACKAGE/.unpacked marks it done). Tests that fetch take turns on one lock, and apt's own
# locks are waited for. Prints DEST. Exits 77 ("skipped: cannot fetch PACKAGE…") when the archive
# cannot be reached, which ctest reports as skipped.
set -uo pipefail
dest="$1"
shift
mkdir -p "$dest" || exit 1
exec 9>"$dest/.lock"
flock 9

need=()
for pkg in "$@"; do
  [ -e "$dest/$pkg/.unpacked" ] || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  debs="$dest/.debs"
  mkdir -p "$debs"
  fetch() { (cd "$debs" && apt-get download -qq -o DPkg::Lock::Timeout=300 "${need[@]}" >/dev/null 2>&1); }
  if ! fetch; then
    # The package lists may be missing; refreshing them takes root and apt's lock, waited for.
    if [ "$(id -u)" -ne 0 ] || ! apt-get update -qq -o DPkg::Lock::Timeout=300 >/dev/null 2>&1 || ! fetch; then
      echo "skipped: cannot fetch ${need[*]} from Debian's archive (apt-get download failed)"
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
