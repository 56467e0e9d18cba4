#!/usr/bin/env bash
# A longer fuzzing run of one target: WORKERS processes (4 by default) for SECONDS each, on a
# corpus kept in build-fuzz/corpus-TARGET (grown from the FASTA seeds where the target reads
# FASTA), then the executions each worker made and their sum. Builds build-fuzz/ first, as
# fuzz/run_smoke.sh does; the worker logs stay in build-fuzz/campaign-TARGET/.
#   fuzz/run_campaign.sh TARGET SECONDS [WORKERS]    e.g. fuzz/run_campaign.sh genome_reader 1800
set -euo pipefail
cd "$(dirname "$0")/.."
name=$1
seconds=$2
workers=${3:-4}

# The longest input of each target, as fuzz/run_smoke.sh gives it.
max_len=$(awk -v t="$name" '$1 == t {print $3}' <(sed -n 's/^  "\(.*\)"$/\1/p' fuzz/run_smoke.sh))
seeds=$(awk -v t="$name" '$1 == t {print $4}' <(sed -n 's/^  "\(.*\)"$/\1/p' fuzz/run_smoke.sh))
[ -n "$max_len" ] || { echo "no target $name in fuzz/run_smoke.sh" >&2; exit 2; }

CC=clang CXX=clang++ cmake -S fuzz -B build-fuzz -DCMAKE_BUILD_TYPE= >/dev/null
cmake --build build-fuzz -j >/dev/null

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}

root=$PWD
corpus=$root/build-fuzz/corpus-$name
logs=$root/build-fuzz/campaign-$name
mkdir -p "$corpus"
rm -rf "$logs" && mkdir -p "$logs"
extra=()
if [ "$seeds" = fasta ]; then
  extra=("$root/fuzz/corpus/fasta" "$root/tests/generator/fixtures" "$root/tests/engine/fixtures")
fi
limit=()
[ "$max_len" -gt 0 ] && limit=(-max_len="$max_len")
# A copy of the binary, so that a rebuild during the run changes nothing.
cp "build-fuzz/fuzz_$name" "$logs/fuzz_$name"
(cd "$logs" && "./fuzz_$name" -jobs="$workers" -workers="$workers" -max_total_time="$seconds" \
    "${limit[@]}" -print_final_stats=1 -artifact_prefix="$logs/" "$corpus" "${extra[@]}" \
    >"$logs/main.log" 2>&1) || true

total=0
for log in "$logs"/fuzz-*.log; do
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
  rate=$(awk '/stat::average_exec_per_sec/ {print $2}' "$log")
  echo "$(basename "$log"): ${runs:-?} executions, ${rate:-?} per second"
  total=$((total + ${runs:-0}))
done
echo "fuzz_$name: $workers workers, $seconds s: $total executions"
if ls "$logs"/crash-* "$logs"/leak-* "$logs"/timeout-* >/dev/null 2>&1; then
  echo "inputs that failed:" && ls "$logs"/crash-* "$logs"/leak-* "$logs"/timeout-* 2>/dev/null
  exit 1
fi
