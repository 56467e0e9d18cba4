// The annotation readers in node, on Debian's example files (fetched by
// tests/fetch_debian_examples.sh into WORK, default build/annotation-bench):
//   - a Prokka GFF3 with ##FASTA (6.1 MB, 226 contigs, 4,701 features) and a RefSeq GenBank of 75
//     records (11 MB, 4,221 features after folding genes): parse, match to the records, and colour
//     every base by feature class;
//   - the search index over the Prokka features: build, and the answer to every prefix of every
//     gene name, locus_tag and product word (1 to 6 letters) and to substrings of them.
// Prints medians over RUNS (default 9) and the slowest search answer.
//
//   node bench/annotation_bench.mjs
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { carriedRecords, parseAnnotation } from '../viewer/js/io/annotations/open_annotation.js';
import { matchFeatures } from '../viewer/js/io/annotations/matching.js';
import { colourBases } from '../viewer/js/io/annotations/colouring.js';
import { buildSearchIndex } from '../viewer/js/io/annotations/search_index.js';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const WORK = process.env.WORK || join(ROOT, 'build', 'annotation-bench');
const RUNS = Number(process.env.RUNS || 9);
const fetched = spawnSync('bash', [join(ROOT, 'tests/fetch_debian_examples.sh'), WORK, 'any2fasta-examples'], { encoding: 'utf8' });
if (fetched.status !== 0) {
  console.error(fetched.stdout + fetched.stderr);
  process.exit(1);
}
const examples = join(WORK, 'any2fasta-examples/usr/share/doc/any2fasta/examples');
const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
const ms = (x) => `${x.toFixed(1)} ms`;

// Parse, then match and colour: records from the file's own sequences.
function load(name, text) {
  const t0 = performance.now();
  const r = parseAnnotation(name, text);
  const t1 = performance.now();
  const records = carriedRecords(r);
  const m = matchFeatures(r.features, records);
  const starts = [];
  let total = 0;
  for (const rec of records) {
    starts.push(total);
    total += rec.length;
  }
  colourBases(m.features, starts, total);
  const t2 = performance.now();
  return { parse: t1 - t0, whole: t2 - t0, features: m.features.length, records: records.length, bases: total };
}

console.log(`annotation readers, node ${process.version}, median of ${RUNS}`);
console.log('| file | size | records | bases | features | parse | parse + match + colour |');
console.log('|---|---|---|---|---|---|---|');
let prokka;
for (const name of ['test.gff.gz', 'test.gbk.gz']) {
  const text = gunzipSync(readFileSync(join(examples, name))).toString('latin1');
  const runs = Array.from({ length: RUNS }, () => load(name.replace('.gz', ''), text));
  const last = runs.at(-1);
  console.log(`| ${name.replace('.gz', '')} | ${(text.length / 1e6).toFixed(1)} MB | ${last.records} | ${(last.bases / 1e6).toFixed(2)} Mb | ${last.features} | ` +
    `${ms(median(runs.map((x) => x.parse)))} | ${ms(median(runs.map((x) => x.whole)))} |`);
  if (name === 'test.gff.gz') prokka = parseAnnotation('test.gff', text).features;
}

const builds = Array.from({ length: RUNS }, () => {
  const t0 = performance.now();
  buildSearchIndex(prokka);
  return performance.now() - t0;
});
const index = buildSearchIndex(prokka);
const queries = new Set();
for (const f of prokka) {
  for (const text of [f.gene, f.locusTag, ...f.product.split(/\s+/)]) {
    for (let k = 1; k <= Math.min(6, text.length); k++) queries.add(text.slice(0, k));
    if (text.length > 4) queries.add(text.slice(2, 5));
  }
}
const times = [];
for (const q of queries) {
  const t0 = performance.now();
  index.suggest(q, 20);
  times.push(performance.now() - t0);
}
times.sort((a, b) => a - b);
console.log(`search over ${prokka.length} features: index built in ${ms(median(builds))}; ${times.length} queries, ` +
  `median ${ms(median(times))}, 99th percentile ${ms(times[Math.floor(times.length * 0.99)])}, slowest ${ms(times.at(-1))}`);
