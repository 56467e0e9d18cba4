#!/usr/bin/env bash
# Whole-process and kernel benchmarks of helixgen and libvelkor. Builds the bench configuration,
# makes the test genomes, runs every comparison and prints each target's ratio.
#
#   bash bench/run_benchmarks.sh
#
# Environment: RUNS (hyperfine runs of the long commands, default 5), BENCH_TMP (scratch folder
# on disk for genomes and CSV files, default a new folder under /tmp), BUILD_DIR (default
# build-bench). All timings are medians of repeated runs.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${BUILD_DIR:-$ROOT/build-bench}
RUNS=${RUNS:-5}
WORK=${BENCH_TMP:-$(mktemp -d /tmp/helix_bench.XXXXXX)}
mkdir -p "$WORK"
trap 'rm -f "$WORK"/*.csv.out' EXIT

say() { printf '\n== %s\n' "$*"; }

# ─── tools ───────────────────────────────────────────────────────────────────
need=()
command -v hyperfine >/dev/null 2>&1 || need+=(hyperfine)
command -v seqkit >/dev/null 2>&1 || need+=(seqkit)
[ -x /usr/bin/time ] || need+=(time)
dpkg -s libbenchmark-dev >/dev/null 2>&1 || need+=(libbenchmark-dev)
for pkg in cmake g++ libgtest-dev; do dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg"); done
if [ ${#need[@]} -gt 0 ]; then
  say "installing ${need[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  # The tests' installer, which waits for apt's and dpkg's locks and takes turns with the others.
  $sudo bash tests/need_packages.sh "${need[@]}" || { echo "cannot install ${need[*]}" >&2; exit 1; }
fi

# ─── build ───────────────────────────────────────────────────────────────────
say "building the bench configuration in $BUILD"
cmake -S . -B "$BUILD" -DHELIX_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)" >/dev/null
HELIXGEN=$BUILD/generator/helixgen
FPRINTF=$BUILD/bench/helixgen_fprintf
TOCHARS=$BUILD/bench/helixgen_tochars
HOST=$BUILD/host/velkor_host
export VELKOR_LIBRARY=$BUILD/engine/libvelkor.so

# ─── genomes: the lambda phage genome repeated to exact lengths ──────────────
SIZES=(1000000 4600000 16777215)
say "test genomes in $WORK"
for n in "${SIZES[@]}"; do
  [ -s "$WORK/genome_$n.fasta" ] || "$BUILD/bench/make_genome" data/lambda_phage.fasta "$n" "$WORK/genome_$n.fasta"
  echo "  genome_$n.fasta: $(seqkit stats -T "$WORK/genome_$n.fasta" | awk 'NR == 2 {print $5}') bases"
done

# Median seconds of one command of a hyperfine CSV export (columns: command,mean,stddev,median,...).
median_of() { awk -F, -v row="$2" 'NR == row + 1 {print $4}' "$1"; }

# The machine's speed drifts by tens of percent within minutes, so commands whose times are
# compared run in turn, one run of each per round: OUT RUNS PREPARE COMMAND... runs a round to
# warm up, then RUNS timed rounds, PREPARE (outside the timing) before every run, and appends
# "command-number seconds" lines to OUT. A command fails the script as it would under hyperfine.
run_in_turn() {
  local out=$1 runs=$2 prepare=$3
  shift 3
  local round k t0 t1 command
  : >"$out"
  for round in $(seq 0 "$runs"); do
    k=1
    for command in "$@"; do
      sh -c "$prepare"
      # Microseconds from bash's own clock, whatever the locale's decimal sign: no process is
      # started inside the timing but the command.
      t0=${EPOCHREALTIME/[.,]/}
      # Word splitting, no globbing: the commands are a program and its plain arguments.
      (set -f; $command >/dev/null)
      t1=${EPOCHREALTIME/[.,]/}
      [ "$round" -gt 0 ] && echo "$k $(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.6f", (b - a) / 1e6}')" >>"$out"
      k=$((k + 1))
    done
  done
}
# Median seconds of command K in a run_in_turn file.
median_in_turn() {
  awk -v k="$2" '$1 == k {print $2}' "$1" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN {print (r <= t) ? "met" : "MISSED"}'; }
free_kib() { df -Pk "$WORK" | awk 'NR == 2 {print $4}'; }
mem_kib() { awk '/MemAvailable/ {print $2}' /proc/meminfo; }

declare -A SUMMARY

# ─── T1: helixgen on 4.6 Mb, count = length ──────────────────────────────────
n=4600000
G=$WORK/genome_$n.fasta
FLOOR=$BUILD/bench/helixgen_floor
STAGES=$BUILD/bench/helixgen_stage_times
# The floor writes as many bytes as helixgen's CSV holds for the same run.
"$HELIXGEN" "$G" "$n" "$WORK/t1.csv.out" >/dev/null
csv_bytes=$(stat -c %s "$WORK/t1.csv.out")
rm -f "$WORK/t1.csv.out"
say "T1: helixgen on $n bases, $n points, against its floor and the fprintf and to_chars builds ($RUNS runs each)"
# Every run starts without an earlier CSV and with its writes flushed (outside the timing), so no
# run pays for truncating or writing back another's file.
run_in_turn "$WORK/t1.txt" "$RUNS" "rm -f $WORK/t1.csv.out; sync" \
  "$HELIXGEN $G $n $WORK/t1.csv.out" "$FLOOR $G $n $WORK/t1.csv.out $csv_bytes" \
  "$TOCHARS $G $n $WORK/t1.csv.out" "$FPRINTF $G $n $WORK/t1.csv.out"
t_helix=$(median_in_turn "$WORK/t1.txt" 1)
t_floor=$(median_in_turn "$WORK/t1.txt" 2)
t_tochars=$(median_in_turn "$WORK/t1.txt" 3)
t_fprintf=$(median_in_turn "$WORK/t1.txt" 4)
r_floor=$(ratio "$t_helix" "$t_floor")
r_fprintf=$(ratio "$t_helix" "$t_fprintf")
r_tochars=$(ratio "$t_helix" "$t_tochars")
printf '  median: helixgen %.3f s, floor %.3f s, to_chars %.3f s, fprintf %.3f s\n' "$t_helix" "$t_floor" "$t_tochars" "$t_fprintf"
echo "  helixgen / floor    = $r_floor (target <= 2.2: $(verdict "$r_floor" 2.2))"
echo "  helixgen / to_chars = $r_tochars (target <= 0.40: $(verdict "$r_tochars" 0.40))"
echo "  helixgen / fprintf  = $r_fprintf (target <= 0.14: $(verdict "$r_fprintf" 0.14))"
SUMMARY[T1a]="helixgen/floor $r_floor (<= 2.2 $(verdict "$r_floor" 2.2))"
SUMMARY[T1b]="helixgen/to_chars $r_tochars (<= 0.40 $(verdict "$r_tochars" 0.40))"
SUMMARY[T1d]="helixgen/fprintf $r_fprintf (<= 0.14 $(verdict "$r_fprintf" 0.14))"

# Where helixgen's time goes: each stage timed in one process, medians of RUNS runs.
say "helixgen stage times on $n points (medians of $RUNS runs, milliseconds)"
for run in $(seq "$RUNS"); do
  rm -f "$WORK/t1.csv.out"
  sync
  "$STAGES" "$G" "$n" "$WORK/t1.csv.out" 2>>"$WORK/stages.txt" >/dev/null
done
awk '{v[$1] = v[$1] " " $2} END {
  split("load generation statistics formatting writing export", order, " ")
  for (k = 1; k <= 6; k++) {
    m = split(substr(v[order[k]], 2), xs, " ")
    for (a = 1; a <= m; a++) for (b = a + 1; b <= m; b++) if (xs[b] < xs[a]) { t = xs[a]; xs[a] = xs[b]; xs[b] = t }
    printf "  %-10s %8.1f\n", order[k], (m % 2) ? xs[(m + 1) / 2] : (xs[m / 2] + xs[m / 2 + 1]) / 2
  }
}' "$WORK/stages.txt"
rm -f "$WORK/stages.txt"

# Peak memory against two strand arrays of 48-byte points, the genome buffer (1 MiB doubled
# until it holds the genome) and 16 MiB.
rss=$(/usr/bin/time -v "$HELIXGEN" "$G" "$n" "$WORK/t1.csv.out" 2>&1 >/dev/null | awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}')
buffer=1048576
while [ "$buffer" -le "$n" ]; do buffer=$((buffer * 2)); done
bound=$(( (2 * n * 48 + buffer + 16 * 1048576) / 1024 ))
r_mem=$(ratio "$rss" "$bound")
echo "  peak RSS $rss KiB, bound $bound KiB (2 x $n x 48 B + $((buffer / 1048576)) MiB + 16 MiB): $r_mem ($(verdict "$r_mem" 1.0))"
SUMMARY[T1c]="peak RSS $rss KiB / bound $bound KiB = $r_mem (<= 1.0 $(verdict "$r_mem" 1.0))"
rm -f "$WORK/t1.csv.out"

# ─── T2: velkor init on the largest genome against seqkit ────────────────────
n=16777215
G=$WORK/genome_$n.fasta
say "T2: velkor_host $n bases (init only) against seqkit -j 1 fx2tab -n -g"
sync
hyperfine -N --style basic --warmup 3 --runs $((RUNS * 8)) --export-csv "$WORK/t2.csv" \
  "$HOST $G" "seqkit -j 1 fx2tab -n -g $G" >/dev/null
t_host=$(median_of "$WORK/t2.csv" 1)
t_seqkit=$(median_of "$WORK/t2.csv" 2)
r_host=$(ratio "$t_host" "$t_seqkit")
printf '  median: velkor_host %.1f ms, seqkit %.1f ms\n' "$(awk -v t="$t_host" 'BEGIN {print t * 1000}')" \
  "$(awk -v t="$t_seqkit" 'BEGIN {print t * 1000}')"
echo "  velkor_host / seqkit = $r_host (target <= 0.5: $(verdict "$r_host" 0.5))"
SUMMARY[T2]="velkor_host/seqkit $r_host (<= 0.5 $(verdict "$r_host" 0.5))"

# ─── kernels under Google Benchmark ──────────────────────────────────────────
say "engine kernels (Google Benchmark)"
"$BUILD/bench/engine_bench" --benchmark_filter='Load|Count|Transition|Autocorrelation|LagMatches|Analyze' 2>/dev/null |
  grep -E '^(BM_|Benchmark|-)' || true
say "generator kernels (Google Benchmark)"
"$BUILD/bench/generator_bench" 2>/dev/null | grep -E '^(BM_|Benchmark|-)' || true

# ─── T3: a frame against its libm calls ──────────────────────────────────────
say "T3: get_frame_data at 599 vertices against a loop of its libm calls (interleaved repetitions)"
"$BUILD/bench/engine_bench" --benchmark_filter='GetFrameData|FrameLibmCallsOnly' --benchmark_repetitions=20 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$WORK/t3.csv" --benchmark_out_format=csv >/dev/null 2>&1
bench_median() { awk -F, -v name="\"$2_median\"" '$1 == name {print $3}' "$1"; }
t_frame=$(bench_median "$WORK/t3.csv" BM_GetFrameData)
t_plain_frame=$(bench_median "$WORK/t3.csv" BM_PlainGetFrameData)
t_libm=$(bench_median "$WORK/t3.csv" BM_FrameLibmCallsOnly)
r_frame=$(ratio "$t_frame" "$t_libm")
printf '  median: get_frame_data %.0f ns, plain frame %.0f ns, libm calls only %.0f ns\n' "$t_frame" "$t_plain_frame" "$t_libm"
echo "  get_frame_data / libm calls = $r_frame (target <= 1.3: $(verdict "$r_frame" 1.3))"
SUMMARY[T3]="get_frame_data/libm $r_frame (<= 1.3 $(verdict "$r_frame" 1.3))"

# ─── T4: cost per base across sizes ──────────────────────────────────────────
say "T4: time per base across 1, 4.6 and 16.7 million"
# The sizes run in turn, a run of each per round, so that the machine's drift does not enter the
# comparison; a size is left out when the disk or memory is short for it.
per_base=()
sizes_run=()
commands=()
for n in "${SIZES[@]}"; do
  # Each run writes about 156 bytes of CSV and holds 96 bytes of points per base.
  need_disk=$((n * 160 / 1024))
  need_mem=$((n * 100 / 1024))
  if [ "$(free_kib)" -lt "$need_disk" ] || [ "$(mem_kib)" -lt "$need_mem" ]; then
    echo "  helixgen $n: skipped, needs $need_disk KiB of disk in $WORK and $need_mem KiB of memory"
    continue
  fi
  sizes_run+=("$n")
  commands+=("$HELIXGEN $WORK/genome_$n.fasta $n $WORK/t4.csv.out")
done
# Three times the rounds of T1: the shortest run lasts a third of a second, and a third of a
# second of a busy neighbour moves it by as much as the goal allows.
if [ ${#commands[@]} -gt 0 ]; then
  run_in_turn "$WORK/t4.txt" $((RUNS * 3)) "rm -f $WORK/t4.csv.out; sync" "${commands[@]}"
fi
rm -f "$WORK/t4.csv.out"
k=1
for n in "${sizes_run[@]}"; do
  t=$(median_in_turn "$WORK/t4.txt" "$k")
  pb=$(awk -v t="$t" -v n="$n" 'BEGIN {printf "%.1f", t / n * 1e9}')
  per_base+=("$pb")
  printf '  helixgen %8d points: median %.3f s, %s ns per point\n' "$n" "$t" "$pb"
  k=$((k + 1))
done
spread() { printf '%s\n' "$@" | awk 'NR == 1 {lo = hi = $1} {if ($1 < lo) lo = $1; if ($1 > hi) hi = $1} END {printf "%.3f", hi / lo - 1}'; }
if [ ${#per_base[@]} -ge 2 ]; then
  s_helix=$(spread "${per_base[@]}")
  echo "  helixgen spread (slowest / fastest per point - 1) = $s_helix (target <= 0.15: $(verdict "$s_helix" 0.15))"
  SUMMARY[T4a]="helixgen per-point spread $s_helix over ${#per_base[@]} sizes (<= 0.15 $(verdict "$s_helix" 0.15))"
fi

# init_engine in-process (load, analysis, cell array), so process start-up does not count. The
# CSV files just written are flushed first: their write-back would share the memory and the
# processor with the runs. Many short repetitions in random order: the machine's slow spells
# last seconds, and each size should see its share of them.
rm -f "$WORK/t4.csv.out"
sync
"$BUILD/bench/engine_bench" --benchmark_filter='InitEngine' --benchmark_repetitions=$((RUNS * 12)) \
  --benchmark_min_time=0.1 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$WORK/t4_engine.csv" --benchmark_out_format=csv >/dev/null 2>&1
engine_per_base=()
for n in "${SIZES[@]}"; do
  t=$(bench_median "$WORK/t4_engine.csv" "BM_InitEngine/$n")  # milliseconds
  pb=$(awk -v t="$t" -v n="$n" 'BEGIN {printf "%.3f", t / n * 1e6}')
  engine_per_base+=("$pb")
  printf '  init_engine %8d bases: median %.2f ms, %s ns per base\n' "$n" "$t" "$pb"
done
last=${engine_per_base[${#engine_per_base[@]}-1]}
echo "  init_engine at 16,777,215 bases: $last ns per base (target <= 1.2: $(verdict "$last" 1.2))"
SUMMARY[T2b]="init_engine $last ns per base at 16.7 M (<= 1.2 $(verdict "$last" 1.2))"
s_engine=$(spread "${engine_per_base[@]}")
echo "  init_engine spread = $s_engine (target <= 0.15: $(verdict "$s_engine" 0.15))"
SUMMARY[T4b]="init_engine per-base spread $s_engine (<= 0.15 $(verdict "$s_engine" 0.15))"

# ─── T5: a longer file costs what the bases kept cost ────────────────────────
# The same run holds init_engine on a 100,000,000-base file, of which it keeps 16,777,215.
t_long=$(bench_median "$WORK/t4_engine.csv" "BM_InitEngineOnALongerFile/100000000")
t_kept=$(bench_median "$WORK/t4_engine.csv" "BM_InitEngine/16777215")
r_long=$(ratio "$t_long" "$t_kept")
printf '  init_engine on a 100,000,000-base file: median %.2f ms, %s times the 16,777,215-base file\n' "$t_long" "$r_long"
echo "  (target <= 1.2: $(verdict "$r_long" 1.2))"
SUMMARY[T5]="init_engine 100 M file / 16.7 M file $r_long (<= 1.2 $(verdict "$r_long" 1.2))"

# For reference: the whole velkor_host process at each size.
hyperfine -N --style basic --warmup 2 --runs $((RUNS * 4)) --export-csv "$WORK/t4_host.csv" \
  "$HOST $WORK/genome_1000000.fasta" "$HOST $WORK/genome_4600000.fasta" "$HOST $WORK/genome_16777215.fasta" >/dev/null
row=1
for n in "${SIZES[@]}"; do
  t=$(median_of "$WORK/t4_host.csv" $row)
  printf '  velkor_host %8d bases (whole process): median %.1f ms\n' "$n" "$(awk -v t="$t" 'BEGIN {print t * 1000}')"
  row=$((row + 1))
done

say "summary"
for key in T1a T1b T1d T1c T2 T2b T3 T4a T4b T5; do
  [ -n "${SUMMARY[$key]:-}" ] && echo "  $key: ${SUMMARY[$key]}"
done
echo "  scratch files kept in $WORK (genomes and CSV exports); remove it when done"
