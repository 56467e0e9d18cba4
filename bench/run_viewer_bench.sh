#!/usr/bin/env bash
# The page's figures in headless Chromium with software WebGL (no GPU), at 1280x800: init_engine
# and one frame in WebAssembly against the native library; lambda, a 4.6 Mb FASTA and the CSV of
# its 4.6 M-point spiral, each to its first picture; the engine's cap, 16,777,215 bases, drawn whole; a drag or a zoom step to its new picture, for
# lambda and 4.6 M points; the page's memory; and the real E. coli K-12 genome as .fasta.gz (from
# Debian's ragout-examples, tests/fetch_example_genomes.sh) to its first picture on both tabs, with
# the page's decompression in MB/s. Every time of a picture counts to pixels: until a screenshot
# shows it (bench/viewer_bench.mjs says how). Then the composition tracks and Save PNG at 4,000 px
# (bench/viewer_keep_bench.mjs).
#
#   BUILD  the build tree (default build): its helixgen, libvelkor and `viewer` site are used
#   WORK   where the genome and the CSV go (default build/viewer-bench; about 800 MB)
#   RUNS   repetitions of the short measurements (default 9)
#   GZIP_ONLY=1  only the compressed genome's figures
#   ENGINE_ONLY=1  only init_engine, the frame and the 4.6 Mb FASTA chosen to the engine's report
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/viz/setup.sh
BUILD="${BUILD:-build}"
WORK="${WORK:-$BUILD/viewer-bench}"
RUNS="${RUNS:-9}"
mkdir -p "$WORK"

need_site_tools
need_debian python3
cmake --build "$BUILD" -j4 --target helixgen velkor viewer >/dev/null

# The genome: lambda's bases repeated to 4.6 million, as the other benchmarks make theirs; this
# length gives frames of 599 vertices, the most there are.
n=4600998
if [ ! -s "$WORK/genome_$n.fasta" ]; then
  g++ -O2 -std=c++20 -o "$WORK/make_genome" bench/make_genome.cpp
  "$WORK/make_genome" data/lambda_phage.fasta "$n" "$WORK/genome_$n.fasta"
fi
# The engine's cap, drawn whole on the spiral tab.
cap=16777215
if [ -z "${ENGINE_ONLY:-}" ] && [ ! -s "$WORK/genome_$cap.fasta" ]; then
  g++ -O2 -std=c++20 -o "$WORK/make_genome" bench/make_genome.cpp
  "$WORK/make_genome" data/lambda_phage.fasta "$cap" "$WORK/genome_$cap.fasta"
fi
[ -n "${ENGINE_ONLY:-}" ] || [ -s "$WORK/spiral_$n.csv" ] || "$BUILD/generator/helixgen" "$WORK/genome_$n.fasta" "$n" "$WORK/spiral_$n.csv" >/dev/null

# init_engine in the native library, in process: median of RUNS, in milliseconds.
native_init=$(/usr/bin/python3 - "$BUILD/engine/libvelkor.so.1" "$WORK/genome_$n.fasta" "$RUNS" <<'PY'
import os, statistics, sys, time
sys.path.insert(0, "bindings/python")
import velkor
lib = velkor.load_library(sys.argv[1])
path = sys.argv[2].encode()
times = []
devnull = os.open(os.devnull, os.O_WRONLY)
saved = os.dup(1)
for _ in range(int(sys.argv[3])):
    os.dup2(devnull, 1)  # the engine's report
    t0 = time.perf_counter()
    status = lib.init_engine(path)
    t1 = time.perf_counter()
    os.dup2(saved, 1)
    lib.cleanup_engine()
    assert status == 0
    times.append((t1 - t0) * 1000)
print("%.2f" % statistics.median(times))
PY
)

if [ -n "${ENGINE_ONLY:-}" ]; then
  NATIVE_INIT_MS="$native_init" ENGINE_ONLY=1 GENOME="$WORK/genome_$n.fasta" RUNS="$RUNS" VIEWER_SITE="$BUILD/viewer" node bench/viewer_bench.mjs
  exit
fi

bash tests/fetch_example_genomes.sh "$WORK/example_genomes" >/dev/null || { echo "no example genomes: $?" >&2; exit 1; }
ecoli_gz="$WORK/example_genomes/genomes/ecoli_mg1655.fasta.gz"
[ -s "$WORK/ecoli_mg1655.fasta" ] || zcat "$ecoli_gz" > "$WORK/ecoli_mg1655.fasta"

NATIVE_INIT_MS="$native_init" ECOLI_GZ="$ecoli_gz" ECOLI_PLAIN="$WORK/ecoli_mg1655.fasta" GZIP_ONLY="${GZIP_ONLY:-}" LAMBDA=data/lambda_phage.fasta GENOME="$WORK/genome_$n.fasta" CAP_GENOME="$WORK/genome_$cap.fasta" CSV="$WORK/spiral_$n.csv" RUNS="$RUNS" \
  VIEWER_SITE="$BUILD/viewer" node bench/viewer_bench.mjs

# The composition tracks and Save PNG at 4,000 px on the same genome's spiral.
GENOME="$WORK/genome_$n.fasta" RUNS="$RUNS" VIEWER_SITE="$BUILD/viewer" node bench/viewer_keep_bench.mjs
