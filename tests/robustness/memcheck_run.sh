#!/usr/bin/env bash
# memcheck over one full run of a program: no memory error, nothing definitely or indirectly lost,
# and the run itself complete.
#   memcheck_run.sh helixgen|velkor_host PROGRAM FASTA
# Exit status 77 (skipped) when valgrind is not installed.
set -euo pipefail
kind=$1 program=$2 fasta=$3

if ! command -v valgrind >/dev/null 2>&1; then
  echo "valgrind is not installed (apt-get install valgrind): memcheck run skipped"
  exit 77
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
memcheck=(valgrind --tool=memcheck -q --error-exitcode=99 --leak-check=full
          --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect)

case $kind in
  helixgen)
    bases=48502  # every base of the lambda genome
    args=("$fasta" "$bases" spiral.csv)
    csv=spiral.csv lines=$((1 + 2 * bases)) done_text="PROCESSING COMPLETE" ;;
  velkor_host)
    frames=5
    args=("$fasta" "$frames" 0 1000 frames.csv)
    csv=frames.csv lines=$((1 + 2 * 351 * frames)) done_text="Wrote $frames frames to frames.csv" ;;
  *) echo "unknown program kind $kind"; exit 2 ;;
esac

status=0
"${memcheck[@]}" "$program" "${args[@]}" >run.out 2>run.err || status=$?
cat run.err
if [ "$status" -eq 99 ]; then echo "memcheck found errors or lost blocks"; exit 1; fi
if [ "$status" -ne 0 ]; then echo "the run ended with status $status"; exit 1; fi
if [ -s run.err ]; then echo "the run wrote to standard error"; exit 1; fi
grep -qF "$done_text" run.out || { echo "the run did not finish: no \"$done_text\""; exit 1; }
got=$(wc -l <"$csv")
if [ "$got" -ne "$lines" ]; then echo "$csv has $got lines, not $lines"; exit 1; fi
echo "memcheck: $kind ran clean (0 errors, 0 bytes definitely or indirectly lost)"
