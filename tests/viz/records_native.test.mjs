// The record index against the programs themselves (native helixgen and velkor_host): where each
// record starts in each program's joined sequence, and what each program computes from one record
// cut out of a real genome. Real files come from Debian's example packages (fetched, never
// installed): V. cholerae O395 (two chromosomes) and four S. aureus genomes from ragout- and
// sibelia-examples, and the 226 contigs of the Prokka GFF3's ##FASTA part from
// any2fasta-examples. Every count is held to one taken another way: grep -c '^>' for records,
// awk for each record's letters, awk again to cut a record for the programs; the Prokka GFF3's
// features find their records by the index's names.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, openAsBlob, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  ENGINE_MAX_BASES, indexFastaBytes, indexFastaFile,
} from '../../viewer/js/io/records/record_index.js';
import { recordBlob, recordBytes } from '../../viewer/js/io/records/record_extract.js';
import { parseGff3 } from '../../viewer/js/io/annotations/gff3.js';
import { matchFeatures } from '../../viewer/js/io/annotations/matching.js';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const OUT = process.env.VIZ_OUT || join(ROOT, 'build', 'viz');
const HELIXGEN = process.env.HELIXGEN_PATH || join(ROOT, 'build', 'generator', 'helixgen');
const HOST = process.env.VELKOR_HOST_PATH || join(ROOT, 'build', 'host', 'velkor_host');
const SCRATCH = join(OUT, 'records_scratch');
let skip = false;
let genomes = '';
let contigs = '';  // the Prokka GFF3's ##FASTA part
let gff = '';

const run = (cmd, args, cwd) => spawnSync(cmd, args, { cwd, encoding: 'latin1', maxBuffer: 1 << 28 });

before(() => {
  rmSync(SCRATCH, { recursive: true, force: true });
  mkdirSync(SCRATCH, { recursive: true });
  genomes = process.env.HELIX_EXAMPLE_GENOMES || join(OUT, 'example_genomes', 'genomes');
  const fetchedGenomes = run('bash', [join(ROOT, 'tests', 'fetch_example_genomes.sh'), dirname(genomes)]);
  const examples = join(OUT, 'debian_examples');
  const fetchedGff = run('bash', [join(ROOT, 'tests', 'fetch_debian_examples.sh'), examples, 'any2fasta-examples']);
  for (const r of [fetchedGenomes, fetchedGff]) {
    if (r.status === 77) skip = r.stdout.trim();
    else assert.equal(r.status, 0, `fetching the example packages failed:\n${r.stdout}${r.stderr}`);
  }
  if (skip) return;
  for (const name of ['vcholerae_o395', 'staphylococcus_four']) {
    writeFileSync(join(SCRATCH, `${name}.fasta`), gunzipSync(readFileSync(join(genomes, `${name}.fasta.gz`))));
  }
  gff = join(SCRATCH, 'prokka.gff');
  writeFileSync(gff, gunzipSync(readFileSync(join(examples, 'any2fasta-examples/usr/share/doc/any2fasta/examples/test.gff.gz'))));
  contigs = join(SCRATCH, 'prokka_contigs.fasta');
  const cut = run('sh', ['-c', `sed -n '/^##FASTA/,$p' "${gff}" | tail -n +2 > "${contigs}"`]);
  assert.equal(cut.status, 0, cut.stderr);
});

// helixgen's run in its own folder: status, report without its two timing lines, CSV.
function helixgen(fasta, points, dir) {
  mkdirSync(dir, { recursive: true });
  const r = run(HELIXGEN, [fasta, String(points), 'spiral.csv'], dir);
  const report = r.stdout.replace(/^(Generation complete|Processing rate):.*\n/gm, '');
  let csv = null;
  try { csv = readFileSync(join(dir, 'spiral.csv')); } catch { /* none written */ }
  return { status: r.status, report, stderr: r.stderr, csv };
}

// velkor_host's run: status, report and getters, three frames' CSV.
function velkorHost(fasta, dir) {
  mkdirSync(dir, { recursive: true });
  const r = run(HOST, [fasta, '3', '0', '7', 'frames.csv'], dir);
  let csv = null;
  try { csv = readFileSync(join(dir, 'frames.csv')); } catch { /* none written */ }
  return { status: r.status, report: r.stdout, stderr: r.stderr, csv };
}

const helixgenLength = (fasta) => Number(/^Length: (\d+) bases$/m.exec(run(HELIXGEN, [fasta, '1', join(SCRATCH, 'len.csv')]).stdout)[1]);
function engineLength(fasta) {
  const row = JSON.parse(run(HOST, ['--table', '--json', fasta]).stdout);
  return row.error && /No sequence data/.test(row.error) ? 0 : row.length;
}

// Each record's start, as the bases the programs read from the file up to its header.
function assertStartsMatchThePrograms(file, what) {
  const bytes = new Uint8Array(readFileSync(file));
  const index = indexFastaBytes(bytes);
  const prefix = join(SCRATCH, 'prefix.fasta');
  for (const r of index.records) {
    writeFileSync(prefix, bytes.subarray(0, r.byteStart));
    assert.equal(helixgenLength(prefix), r.helixgen.start, `${what}: helixgen before ${r.name}`);
    assert.equal(engineLength(prefix), r.engine.start, `${what}: engine before ${r.name}`);
  }
  assert.equal(helixgenLength(file), index.bases.helixgen, `${what}: helixgen, whole file`);
  assert.equal(engineLength(file), index.bases.engine, `${what}: engine, whole file`);
  return index;
}

test('starts: each record begins where the programs have read the bases before it', () => {
  const file = join(SCRATCH, 'tricky.fasta');
  const longHeader = `>long ${'h'.repeat(5000)}ACGT`;
  writeFileSync(file, Buffer.from(['\xef\xbb\xbf;made by hand ACGT\n', '>a one\r\nAC\r\n\r\ngt\r\n', `${longHeader}\nAC\0GT\nnn\n`,
    '>empty\n', `>b\n${'A'.repeat(4095)}>C\n 1 acgt-*\n`, '>e2\n\n>last'].join(''), 'latin1'));
  const index = assertStartsMatchThePrograms(file, 'tricky file');
  assert.deepEqual(index.records.map((r) => [r.name, r.length]),
    [['a', 4], ['long', 4], ['empty', 0], ['b', 4100], ['e2', 0], ['last', 0]]);
  // Alone, each record is named by both programs with the header they keep of it.
  const bytes = new Uint8Array(readFileSync(file));
  const alone = join(SCRATCH, 'alone.fasta');
  for (const r of index.records) {
    writeFileSync(alone, recordBytes(bytes, r));
    const report = run(HELIXGEN, [alone, '1', join(SCRATCH, 'alone.csv')]).stdout;
    assert.equal(/^Loaded genome: (.*)$/m.exec(report)[1], r.programHeader, `helixgen names ${r.name}`);
    assert.equal(JSON.parse(run(HOST, ['--table', '--json', alone]).stdout).name, r.programHeader, `the engine names ${r.name}`);
  }
  assert.equal(index.records[1].programHeader.length, 4094);
  assert.equal(index.records[1].headerCut, true);
});

test('starts: the engine keeps its first 16,777,215 bases, helixgen every one', () => {
  const file = join(SCRATCH, 'capped.fasta');
  const a = ENGINE_MAX_BASES - 200;
  writeFileSync(file, `>a\n${'ACGT'.repeat(a / 4)}${'A'.repeat(a % 4)}\n>b\n${'C'.repeat(500)}\n>c\nGGG\n`);
  const index = assertStartsMatchThePrograms(file, 'capped file');
  assert.deepEqual(index.records.map((r) => [r.engine.start, r.engine.length]), [[0, a], [a, 200], [ENGINE_MAX_BASES, 0]]);
  rmSync(file);
});

// awk's view of a FASTA file: each record's first word and letter count.
function awkLengths(file) {
  const r = run('awk', ['/^>/ { if (seen) print name, n; split(substr($0, 2), w, " "); name = w[1]; n = 0; seen = 1; next }'
    + ' seen { gsub(/[^A-Za-z]/, ""); n += length($0) } END { if (seen) print name, n }', file]);
  return r.stdout.trim().split('\n').map((l) => { const [name, n] = l.split(' '); return [name, Number(n)]; });
}
const grepCount = (file) => Number(run('grep', ['-c', '^>', file]).stdout.trim());

// The record cut by awk, for the programs: its header line and the lines up to the next header.
function awkCut(file, name, out) {
  const r = run('sh', ['-c', `awk -v want="$1" 'substr($0, 1, 1) == ">" { split(substr($0, 2), w, " "); keep = (w[1] == want) } keep' "$2" > "$3"`, 'cut', name, file, out]);
  assert.equal(r.status, 0, r.stderr);
}

// Every record alone: its bytes sliced from the file against awk's cut, through both programs.
async function assertRecordsAlone(file, what, pointsCap) {
  const blob = await openAsBlob(file);
  const index = await indexFastaFile(blob);
  assert.equal(index.records.length, grepCount(file), `${what}: records`);
  assert.deepEqual(index.records.map((r) => [r.name, r.length]), awkLengths(file), `${what}: lengths`);
  const sliced = join(SCRATCH, 'sliced.fasta');
  const cut = join(SCRATCH, 'cut.fasta');
  for (const r of index.records) {
    const bytes = Buffer.from(await recordBlob(blob, r).arrayBuffer());
    writeFileSync(sliced, bytes);
    awkCut(file, r.name, cut);
    // awk ends the file's last line with a line end even where the file has none.
    const fileEndsBare = r.byteEnd === index.fileBytes && bytes[bytes.length - 1] !== 10;
    const awkBytes = fileEndsBare ? Buffer.concat([bytes, Buffer.from('\n')]) : bytes;
    assert.ok(awkBytes.equals(readFileSync(cut)), `${what}: ${r.name}: the slice is awk's cut`);
    const points = Math.min(r.length, pointsCap);
    const [mine, theirs] = [helixgen(sliced, points, join(SCRATCH, 'h1')), helixgen(cut, points, join(SCRATCH, 'h2'))];
    assert.deepEqual(mine, theirs, `${what}: ${r.name}: helixgen`);
    assert.match(mine.report, new RegExp(`^Length: ${r.length} bases$`, 'm'), `${what}: ${r.name}`);
    assert.ok(mine.csv && mine.csv.length > 0, `${what}: ${r.name}: a CSV`);
    const [mineE, theirsE] = [velkorHost(sliced, join(SCRATCH, 'v1')), velkorHost(cut, join(SCRATCH, 'v2'))];
    assert.deepEqual(mineE, theirsE, `${what}: ${r.name}: velkor_host`);
    assert.match(mineE.report, new RegExp(`^genome_length: ${Math.min(r.length, ENGINE_MAX_BASES)}$`, 'm'), `${what}: ${r.name}`);
  }
  return index;
}

test('one record alone: V. cholerae\'s two chromosomes', async (t) => {
  if (skip) return t.skip(skip);
  const index = await assertRecordsAlone(join(SCRATCH, 'vcholerae_o395.fasta'), 'V. cholerae O395', 100000);
  assert.equal(index.records.length, 2);
  assert.deepEqual(index.records.map((r) => r.name), ['gi|227011820|gb|CP001235.1|', 'gi|227014638|gb|CP001236.1|']);
  assert.equal(index.records[1].helixgen.start, index.records[0].length);
});

test('one record alone: four S. aureus genomes in one file', async (t) => {
  if (skip) return t.skip(skip);
  const index = await assertRecordsAlone(join(SCRATCH, 'staphylococcus_four.fasta'), 'S. aureus', 20000);
  assert.equal(index.records.length, 4);
  assert.equal(index.bases.helixgen, helixgenLength(join(SCRATCH, 'staphylococcus_four.fasta')));
});

test('one record alone: the 226 contigs of a Prokka assembly', async (t) => {
  if (skip) return t.skip(skip);
  const index = await assertRecordsAlone(contigs, 'Prokka contigs', 20000);
  assert.equal(index.records.length, 226);
  // The GFF3 itself reads as the same records after a preamble of feature lines.
  const whole = indexFastaBytes(new Uint8Array(readFileSync(gff)));
  const shift = whole.preambleBytes - index.preambleBytes;
  assert.ok(shift > 0);
  assert.deepEqual(whole.records.map((r) => ({ ...r, byteStart: r.byteStart - shift, byteEnd: r.byteEnd - shift })), index.records);
  // The annotation's features find their records by the index's names, each inside its record.
  const m = matchFeatures(parseGff3(readFileSync(gff, 'latin1'), 'prokka.gff').features, whole.records);
  assert.deepEqual([m.features.length, m.unknown.count, m.pastEnd.count], [4701, 0, 0]);
});
