// The record index in node: indexing the Prokka assembly's 226 contigs (from any2fasta-examples,
// fetched by tests/fetch_debian_examples.sh into WORK, default build/records-bench) and a made-up
// file of 20,000 records of 500 bases, as bytes and as a Blob read in chunks; then filtering the
// 20,000 names for every prefix of one name, and Go to base on each record. Medians over RUNS.
//
//   node bench/records_bench.mjs
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { indexFastaBytes, indexFastaFile } from '../viewer/js/io/records/record_index.js';
import { filterRecords } from '../viewer/js/io/records/record_filter.js';
import { parseGoTo } from '../viewer/js/io/records/base_position.js';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const WORK = process.env.WORK || join(ROOT, 'build', 'records-bench');
const RUNS = Number(process.env.RUNS || 9);
const fetched = spawnSync('bash', [join(ROOT, 'tests/fetch_debian_examples.sh'), WORK, 'any2fasta-examples'], { encoding: 'utf8' });
if (fetched.status !== 0) {
  console.error(fetched.stdout + fetched.stderr);
  process.exit(1);
}
const gff = new Uint8Array(gunzipSync(readFileSync(join(WORK, 'any2fasta-examples/usr/share/doc/any2fasta/examples/test.gff.gz'))));
const many = new TextEncoder().encode(Array.from({ length: 20000 }, (_, i) => `>contig_${i} len=500\n${'ACGTTGCA'.repeat(62)}ACGT\n`).join(''));
const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];

async function time(what, bytes, f) {
  const ts = [];
  let out;
  for (let i = 0; i < RUNS; i++) {
    const t0 = performance.now();
    out = await f();
    ts.push(performance.now() - t0);
  }
  const ms = median(ts);
  const rate = bytes ? `, ${(bytes / 1e6 / (ms / 1e3)).toFixed(0)} MB/s` : '';
  console.log(`${what}: ${ms.toFixed(2)} ms${rate}`);
  return out;
}

await time(`Prokka GFF3 (${(gff.length / 1e6).toFixed(1)} MB) as bytes`, gff.length, () => indexFastaBytes(gff));
await time('Prokka GFF3 as a Blob', gff.length, () => indexFastaFile(new Blob([gff])));
const index = await time(`20,000 records (${(many.length / 1e6).toFixed(1)} MB) as bytes`, many.length, () => indexFastaBytes(many));
await time('20,000 records as a Blob', many.length, () => indexFastaFile(new Blob([many])));
const name = 'contig_12345';
await time(`filter 20,000 names by each prefix of ${name} (${name.length} queries)`, 0,
  () => { for (let k = 1; k <= name.length; k++) filterRecords(index, name.slice(0, k)); });
await time('Go to base, record:position on each of 20,000 records', 0,
  () => { for (const r of index.records) parseGoTo(`${r.name}:250`, index); });
