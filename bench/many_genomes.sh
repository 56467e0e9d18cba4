#!/usr/bin/env bash
# Many bacterial genomes: velkor_host --table on one core from the page cache (target: at least
# 40 genomes of 4.6 Mb a second), and the table part of the Snakemake workflow on 1,000 genomes
# with 8 cores (target: at most 2 minutes), with Snakemake's own overhead beside it.
#
#   bash bench/many_genomes.sh
#
# The genomes are the two E. coli K-12 genomes of Debian's ragout-examples (MG1655, 4.64 Mb, and
# DH1, 4.63 Mb), decompressed once and linked under new names (hard links: every name is a
# genome of its own to the programs and to Snakemake, and the page cache holds the two once).
# Environment: BUILD_DIR (a built tree, default build), BENCH_TMP (scratch folder, default a new
# folder under /tmp), RUNS (timed runs of the one-core table, default 5), GENOMES (default 1000).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=$(cd "${BUILD_DIR:-build}" && pwd)
RUNS=${RUNS:-5}
COUNT=${GENOMES:-1000}
WORK=${BENCH_TMP:-$(mktemp -d /tmp/helix_many.XXXXXX)}
HOST=$BUILD/host/velkor_host
say() { printf '\n== %s\n' "$*"; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", (b - a) / 1e6}'; }
now() { echo "${EPOCHREALTIME/[.,]/}"; }

[ -x "$HOST" ] || { echo "no $HOST: build the project first (cmake --build build)"; exit 1; }
command -v snakemake >/dev/null || bash tests/need_packages.sh snakemake ||
  { echo "snakemake is needed (Debian: apt-get install snakemake)"; exit 1; }

say "genomes in $WORK"
bash tests/fetch_example_genomes.sh "$WORK/example_genomes"
mkdir -p "$WORK/genomes"
for name in ecoli_mg1655 ecoli_dh1; do
  [ -s "$WORK/$name.fasta" ] || zcat "$WORK/example_genomes/genomes/$name.fasta.gz" >"$WORK/$name.fasta"
done
for i in $(seq 1 "$COUNT"); do
  source=$WORK/ecoli_mg1655.fasta
  [ $((i % 2)) -eq 0 ] && source=$WORK/ecoli_dh1.fasta
  ln -f "$source" "$(printf '%s/genomes/genome_%04d.fasta' "$WORK" "$i")"
done
cat "$WORK"/ecoli_*.fasta >/dev/null  # into the page cache
echo "  $COUNT genomes of $(grep -v '>' "$WORK/ecoli_mg1655.fasta" | tr -d '\n' | wc -c) and" \
  "$(grep -v '>' "$WORK/ecoli_dh1.fasta" | tr -d '\n' | wc -c) bases"

say "velkor_host --table, one core, 200 genomes a run, median of $RUNS runs"
mapfile -t some < <(ls "$WORK"/genomes/*.fasta | head -200)
times=()
for run in $(seq 0 "$RUNS"); do
  t0=$(now)
  taskset -c 2 "$HOST" --table "${some[@]}" >"$WORK/table_200.tsv"
  t1=$(now)
  [ "$run" -gt 0 ] && times+=("$(seconds "$t0" "$t1")")
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')
awk -v s="$median" -v n="${#some[@]}" 'BEGIN {printf "  %.3f s for %d genomes: %.1f genomes/s, %.2f ms a genome (target: >= 40 genomes/s)\n", s, n, n / s, 1000 * s / n}'

say "velkor_host --table, one core, the same genome gzipped (decompressed by gzip on the way in), 50 genomes"
packed=()
for i in $(seq 1 50); do
  ln -f "$WORK/example_genomes/genomes/ecoli_mg1655.fasta.gz" "$WORK/packed_$i.fasta.gz"
  packed+=("$WORK/packed_$i.fasta.gz")
done
t0=$(now)
taskset -c 2 "$HOST" --table "${packed[@]}" >/dev/null
t1=$(now)
awk -v s="$(seconds "$t0" "$t1")" -v n=50 'BEGIN {printf "  %.3f s: %.1f genomes/s (gzip -dc on the same core)\n", s, n / s}'

say "the same $COUNT genomes without Snakemake: one velkor_host --table per genome, 8 at a time"
t0=$(now)
ls "$WORK"/genomes/*.fasta | xargs -P 8 -n 1 sh -c '"$0" --table "$1" >/dev/null' "$HOST"
t1=$(now)
bare=$(seconds "$t0" "$t1")
echo "  $bare s"

say "the workflow's table part on $COUNT genomes, --cores 8"
rm -rf "$WORK/run" && mkdir -p "$WORK/run"
t0=$(now)
snakemake table -s "$ROOT/workflow/Snakefile" -d "$WORK/run" --cores 8 -n -q \
  --config genomes="$WORK/genomes" build="$BUILD" >/dev/null
t1=$(now)
plan=$(seconds "$t0" "$t1")
t0=$(now)
snakemake table -s "$ROOT/workflow/Snakefile" -d "$WORK/run" --cores 8 -q \
  --config genomes="$WORK/genomes" build="$BUILD" >"$WORK/snakemake.log" 2>&1
t1=$(now)
whole=$(seconds "$t0" "$t1")
[ "$(($(wc -l <"$WORK/run/results/genomes.tsv") - 1))" -eq "$COUNT" ] || { echo "genomes.tsv lacks rows"; exit 1; }
awk -v w="$whole" -v b="$bare" -v p="$plan" -v n="$COUNT" 'BEGIN {
  printf "  %.1f s in all (target: <= 120 s): %.1f ms a genome\n", w, 1000 * w / n
  printf "  Snakemake: %.1f s to read the genomes and plan the jobs (a dry run), %.1f s more than the\n", p, w - b
  printf "  same work without it (%.1f ms a job)\n", 1000 * (w - b) / n
}'
