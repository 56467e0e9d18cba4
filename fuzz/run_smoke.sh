#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (a build of their own, build-fuzz/) and runs each for a
# fixed number of inputs. The targets that read FASTA start from the seeds: fuzz/corpus/fasta and
# the tests' FASTA fixtures, which are kept once, with the tests; the others from nothing. Any
# crash, sanitizer report or broken invariant fails the run; libFuzzer leaves the input as
# crash-* in build-fuzz/. At most four targets run at once.
#   fuzz/run_smoke.sh [SCALE]   (SCALE multiplies every target's number of runs; 1 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
scale=${1:-1}

# target, runs, longest input, whether it starts from the FASTA seeds
targets=(
  "generator      40000     0 fasta"
  "engine         12000     0 fasta"
  "genome_reader  60000 16384 fasta"
  "number_format 200000   128 -"
  "csv_line_pair 500000    92 -"
  "csv_export    100000   328 -"
  "engine_loader  30000  8192 fasta"
  "engine_counts  60000   514 -"
)

CC=clang CXX=clang++ cmake -S fuzz -B build-fuzz -DCMAKE_BUILD_TYPE= >/dev/null
cmake --build build-fuzz -j

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}

# Each target from a scratch copy of its seeds, so the repository stays as it is.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run_target() {
  local name=$1 runs=$2 max_len=$3 seeds=$4
  mkdir -p "$work/$name"
  if [ "$seeds" = fasta ]; then
    cp fuzz/corpus/fasta/* tests/generator/fixtures/*.fasta tests/engine/fixtures/*.fasta "$work/$name/"
  fi
  local limit=()
  [ "$max_len" -gt 0 ] && limit=(-max_len="$max_len")
  build-fuzz/fuzz_$name -runs=$((runs * scale)) "${limit[@]}" -seed=1 -print_final_stats=1 \
      -artifact_prefix=build-fuzz/ "$work/$name" >"$work/$name.log" 2>&1
}

pids=()
names=()
for row in "${targets[@]}"; do
  read -r name runs max_len seeds <<<"$row"
  while [ "$(jobs -rp | wc -l)" -ge 4 ]; do
    wait -n || true  # the status is read per target below
  done
  run_target "$name" "$runs" "$max_len" "$seeds" &
  pids+=($!)
  names+=("$name")
done

status=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz_$name: $(grep -E '^Done' "$work/$name.log"), $(grep -E 'average_exec_per_sec' "$work/$name.log" | awk '{print $2}') inputs/s, corpus $(ls "$work/$name" | wc -l) inputs"
  else
    status=1
    echo "fuzz_$name FAILED:"
    tail -n 60 "$work/$name.log"
  fi
done
exit $status
