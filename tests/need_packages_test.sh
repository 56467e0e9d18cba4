#!/usr/bin/env bash
# need_packages.sh: runs the command when the packages are there; exit 77 and the skip line when
# it cannot install one (run as an unprivileged user, who cannot); and, as root, waits for apt's
# locks and takes turns with other installers.
set -uo pipefail
helper=$(dirname "$0")/need_packages.sh
failures=0

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  # A copy the unprivileged user can read, wherever the source tree is.
  copy=$(mktemp -d)
  trap 'rm -rf "$copy"' EXIT
  cp "$helper" "$(dirname "$helper")/apt_turns.sh" "$copy/"
  chmod 755 "$copy" "$copy/need_packages.sh"
  chmod 644 "$copy/apt_turns.sh"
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

# As root, against stand-ins for apt-get and dpkg (a package is installed when its file is in
# $state): a lock held by another program is waited for, installers take turns, and a failed
# install is a skip that says why.
if [ "$(id -u)" -eq 0 ]; then
  state=$(mktemp -d)
  trap 'rm -rf "$copy" "$state"' EXIT
  mkdir "$state/bin"
  cat >"$state/bin/dpkg" <<'STUB'
#!/usr/bin/env bash
[ "$1" = -s ] && [ -e "$STUB_STATE/$2" ]
STUB
  cat >"$state/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
# update: the first $STUB_LOCKED_UPDATES calls find the lists locked. install: fails when
# $STUB_NO_ARCHIVE is set, else marks its packages installed, logging its start and end.
case " $* " in *" -o DPkg::Lock::Timeout="[1-9]*) ;; *) echo "E: no lock timeout: $*" >&2; exit 100 ;; esac
for verb in "$@"; do case $verb in update|install) break ;; esac; done
if [ "$verb" = update ]; then
  n=$(($(cat "$STUB_STATE/updates" 2>/dev/null || echo 0) + 1))
  echo "$n" >"$STUB_STATE/updates"
  if [ "$n" -le "${STUB_LOCKED_UPDATES:-0}" ]; then
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)" >&2
    exit 100
  fi
  exit 0
fi
if [ -n "${STUB_NO_ARCHIVE:-}" ]; then
  echo "E: Unable to locate package ${*: -1}" >&2
  exit 100
fi
echo "begin $$ ${*: -1}" >>"$STUB_STATE/log"
sleep 0.3  # a turn that lasts: another installer inside it would show in the log
for pkg in "$@"; do case $pkg in -*|install|*=*) ;; *) touch "$STUB_STATE/$pkg" ;; esac; done
echo "end $$" >>"$STUB_STATE/log"
STUB
  chmod +x "$state/bin/dpkg" "$state/bin/apt-get"
  stubbed=(env "PATH=$state/bin:$PATH" "STUB_STATE=$state")

  out=$("${stubbed[@]}" STUB_LOCKED_UPDATES=2 bash "$helper" helix-stub-a -- echo ran 2>&1)
  status=$?
  [ "$status" -eq 0 ] && [ "${out##*$'\n'}" = ran ] ||
    { echo "FAIL: with the lists locked twice: status $status, output $out"; failures=1; }
  [ "$(cat "$state/updates")" = 3 ] || { echo "FAIL: apt-get update ran $(cat "$state/updates") times, not 3"; failures=1; }

  rm -f "$state"/helix-stub-* "$state/log"
  pids=()
  for pkg in helix-stub-a helix-stub-b helix-stub-a helix-stub-c; do
    "${stubbed[@]}" bash "$helper" "$pkg" >/dev/null 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || { echo "FAIL: an installer at the same time as others ended with status $?"; failures=1; }
  done
  # begin, end, begin, end...: no install inside another; helix-stub-a installed once.
  turns=$(awk '{ print $1 }' "$state/log" | paste -sd ' ')
  [ "$turns" = "begin end begin end begin end" ] || { echo "FAIL: the installers' turns: $(cat "$state/log")"; failures=1; }

  out=$("${stubbed[@]}" STUB_NO_ARCHIVE=1 bash "$helper" helix-stub-d -- echo ran 2>&1)
  status=$?
  [ "$status" -eq 77 ] || { echo "FAIL: a failed install: status $status, not 77"; failures=1; }
  case $out in
    *"skipped: cannot install helix-stub-d (apt-get install: E: Unable to locate package helix-stub-d"*) ;;
    *) echo "FAIL: the skip line does not say why: $out"; failures=1 ;;
  esac
fi

[ "$failures" -eq 0 ] && echo "need_packages.sh: ok"
exit "$failures"
