#!/usr/bin/env bash
# need_packages.sh: runs the command when the packages are there; exit 77 and the skip line when
# it cannot install one (run as an unprivileged user, who cannot).
set -uo pipefail
helper=$(dirname "$0")/need_packages.sh
failures=0

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  # A copy the unprivileged user can read, wherever the source tree is.
  copy=$(mktemp -d)
  trap 'rm -rf "$copy"' EXIT
  cp "$helper" "$copy/"
  chmod 755 "$copy" "$copy/need_packages.sh"
  helper=$copy/need_packages.sh
  cd "$copy"
fi

out=$("${as_user[@]}" bash "$helper" helix-no-such-package -- echo ran 2>&1)
status=$?
[ "$status" -eq 77 ] || { echo "FAIL: exit status $status, not 77, for a package it cannot install"; failures=1; }
case $out in
  *"skipped: cannot install helix-no-such-package"*) ;;
  *) echo "FAIL: no skip line: $out"; failures=1 ;;
esac
case $out in *ran*) echo "FAIL: the command ran without its package"; failures=1 ;; esac

out=$("${as_user[@]}" bash "$helper" bash -- echo ran 2>&1)
status=$?
[ "$status" -eq 0 ] && [ "$out" = ran ] || { echo "FAIL: with bash installed: status $status, output $out"; failures=1; }

out=$("${as_user[@]}" bash "$helper" bash -- sh -c 'exit 3' 2>&1)
status=$?
[ "$status" -eq 3 ] || { echo "FAIL: the command's exit status 3 came back as $status"; failures=1; }

[ "$failures" -eq 0 ] && echo "need_packages.sh: ok"
exit "$failures"
