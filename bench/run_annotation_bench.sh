#!/usr/bin/env bash
# Annotations on the page in headless Chromium with software WebGL, at 1280x800
# (bench/annotation_bench.mjs): a Prokka GFF3 beside its genome and a GenBank of 75 records to
# their coloured spirals, search, and a drag with the features shown. The files are Debian's
# (any2fasta-examples, fetched and unpacked by tests/fetch_debian_examples.sh, never installed).
#
#   BUILD  the build tree (default build): its `viewer` site is used
#   WORK   where the files go (default build/annotation-bench)
#   RUNS   repetitions of each load (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/viz/setup.sh
BUILD="${BUILD:-build}"
WORK="${WORK:-$BUILD/annotation-bench}"
mkdir -p "$WORK"

need_site_tools
cmake --build "$BUILD" -j4 --target viewer >/dev/null
bash tests/fetch_debian_examples.sh "$WORK/debian" any2fasta-examples >/dev/null
examples="$WORK/debian/any2fasta-examples/usr/share/doc/any2fasta/examples"

# The genome the GFF3 carries after ##FASTA, as its own file, and the GFF3 without it.
if [ ! -s "$WORK/prokka.fasta" ]; then
  zcat "$examples/test.gff.gz" | sed -n '/^##FASTA/,$p' | tail -n +2 > "$WORK/prokka.fasta"
  zcat "$examples/test.gff.gz" | sed '/^##FASTA/,$d' | gzip > "$WORK/prokka.gff3.gz"
fi

# The GenBank's sequences as FASTA, written by the page's own reader.
if [ ! -s "$WORK/genbank.fasta" ]; then
  node --input-type=module -e "
    import { readFileSync, writeFileSync } from 'node:fs';
    import { gunzipSync } from 'node:zlib';
    import { parseAnnotation, fastaTextOf } from './viewer/js/io/annotations/open_annotation.js';
    const r = parseAnnotation('test.gbk', gunzipSync(readFileSync(process.argv[1])).toString('latin1'));
    writeFileSync(process.argv[2], fastaTextOf(r.sequences));" "$examples/test.gbk.gz" "$WORK/genbank.fasta"
fi

PROKKA_GFF="$WORK/prokka.gff3.gz" PROKKA_FASTA="$WORK/prokka.fasta" GENBANK="$examples/test.gbk.gz" GENBANK_FASTA="$WORK/genbank.fasta" \
  RUNS="${RUNS:-3}" VIEWER_SITE="$BUILD/viewer" node bench/annotation_bench.mjs
