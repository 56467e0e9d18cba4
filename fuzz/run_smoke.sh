#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (a build of their own, build-fuzz/) and runs each for a
# fixed number of inputs from the seeds: fuzz/corpus/fasta and the tests' FASTA fixtures, which
# are kept once, with the tests. Any crash, sanitizer report or broken invariant fails the run;
# libFuzzer leaves the input as crash-* in build-fuzz/.
#   fuzz/run_smoke.sh [RUNS_GENERATOR [RUNS_ENGINE]]
set -euo pipefail
cd "$(dirname "$0")/.."
runs_generator=${1:-40000}
runs_engine=${2:-12000}

CC=clang CXX=clang++ cmake -S fuzz -B build-fuzz -DCMAKE_BUILD_TYPE= >/dev/null
cmake --build build-fuzz -j

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}

# Both targets at once, each from a scratch copy of the seeds so the repository stays as it is.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=()
for target in generator engine; do
  runs_var=runs_$target
  mkdir -p "$work/$target"
  cp fuzz/corpus/fasta/* tests/generator/fixtures/*.fasta tests/engine/fixtures/*.fasta "$work/$target/"
  build-fuzz/fuzz_$target -runs="${!runs_var}" -seed=1 -print_final_stats=1 \
      -artifact_prefix=build-fuzz/ "$work/$target" >"$work/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for i in 0 1; do
  target=$([ $i -eq 0 ] && echo generator || echo engine)
  if wait "${pids[$i]}"; then
    echo "fuzz_$target: $(grep -E '^Done' "$work/$target.log"), corpus $(ls "$work/$target" | wc -l) inputs"
  else
    status=1
    echo "fuzz_$target FAILED:"
    tail -n 60 "$work/$target.log"
  fi
done
exit $status
