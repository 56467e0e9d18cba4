// The annotation decoders on real files from Debian's example packages (fetched and unpacked, not
// installed, by tests/fetch_debian_examples.sh): a Prokka GFF3 with its contigs, a RefSeq GenBank
// of 75 records, a Y. pestis plasmid as GenBank, FASTA and CDS FASTA, Biopython's malformed
// GenBank files, and tabix's GFF and BED with the regions tabix itself cut from them. Each count
// the decoders give is held to one taken another way, from the raw lines.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseGff3 } from '../../viewer/js/io/annotations/gff3.js';
import { parseGenbank } from '../../viewer/js/io/annotations/genbank.js';
import { parseBed } from '../../viewer/js/io/annotations/bed.js';
import { matchFeatures } from '../../viewer/js/io/annotations/matching.js';
import { countByClass } from '../../viewer/js/io/annotations/feature_model.js';
import { carriedRecords } from '../../viewer/js/io/annotations/open_annotation.js';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const PACKAGES = ['any2fasta-examples', 'python-biopython-doc', 'htslib-test'];
let skip = false;
let dir = '';

before(() => {
  dir = process.env.ANNOTATION_EXAMPLES || join(process.env.VIZ_OUT || join(ROOT, 'build', 'viz'), 'debian_examples');
  const r = spawnSync('bash', [join(ROOT, 'tests', 'fetch_debian_examples.sh'), dir, ...PACKAGES], { encoding: 'utf8' });
  if (r.status === 77) skip = r.stdout.trim();
  else assert.equal(r.status, 0, `fetching the example packages failed:\n${r.stdout}${r.stderr}`);
});

const read = (pkg, path) => {
  const bytes = readFileSync(join(dir, pkg, path));
  return (path.endsWith('.gz') ? gunzipSync(bytes) : bytes).toString('latin1');
};
const any2fasta = (name) => read('any2fasta-examples', `usr/share/doc/any2fasta/examples/${name}`);
const biopython = (name) => read('python-biopython-doc', `usr/share/doc/python-biopython-doc/Tests/GenBank/${name}`);
const tabix = (name) => read('htslib-test', `usr/share/htslib-test/test/tabix/${name}`);

const kComplement = { A: 'T', C: 'G', G: 'C', T: 'A', N: 'N' };
// A feature's bases as its strand reads them.
function basesOf(f, sequence) {
  const s = f.parts.map(([a, b]) => sequence.slice(a, b)).join('').toUpperCase();
  return f.strand < 0 ? [...s].reverse().map((c) => kComplement[c] || c).join('') : s;
}
const kStops = new Set(['TAA', 'TAG', 'TGA']);
const endsWithStop = (s) => s.length % 3 === 0 && kStops.has(s.slice(-3));

// Reference counts: GenBank feature keys from their lines (5 spaces, a key) in the feature tables.
function genbankKeyCounts(text) {
  const counts = {};
  let inTable = false;
  for (const line of text.split('\n')) {
    if (/^[A-Z]/.test(line)) inTable = line.startsWith('FEATURES');
    const m = inTable && /^ {5}(\S+) +\S/.exec(line);
    if (m) counts[m[1]] = (counts[m[1]] || 0) + 1;
  }
  return counts;
}

test('Prokka GFF3 with ##FASTA: 226 contigs, 4,611 CDS, 77 tRNA, 12 rRNA, 1 tmRNA, every CDS to its stop codon', (t) => {
  if (skip) return t.skip(skip);
  const text = any2fasta('test.gff.gz');
  const r = parseGff3(text, 'test.gff');
  assert.equal(r.ok, true, r.message);
  const body = text.slice(0, text.indexOf('##FASTA'));
  const byType = {};
  for (const line of body.split('\n')) {
    const cols = line.split('\t');
    if (cols.length === 9) byType[cols[2]] = (byType[cols[2]] || 0) + 1;
  }
  assert.deepEqual(byType, { CDS: 4611, tRNA: 77, rRNA: 12, tmRNA: 1 });
  assert.deepEqual(countByClass(r.features), { CDS: 4611, tRNA: 77, rRNA: 12, ncRNA: 1, repeat: 0, other: 0 });
  assert.equal(r.sequences.length, (text.match(/^>/gm) || []).length);
  assert.equal(r.sequences.length, 226);
  const lengths = Object.fromEntries(r.regions.map((x) => [x.name, x.length]));
  for (const s of r.sequences) assert.equal(s.sequence.length, lengths[s.name], s.name);
  const m = matchFeatures(r.features, carriedRecords(r));
  assert.deepEqual([m.features.length, m.unknown.count, m.pastEnd.count, m.messages], [4701, 0, 0, []]);
  // Hand-checked: the first CDS, BAC_00001 at 326..1240 on the minus strand, is 915 bases from a
  // start codon to a stop codon.
  const seqOf = Object.fromEntries(r.sequences.map((s) => [s.name, s.sequence]));
  const first = r.features.find((f) => f.id === 'BAC_00001');
  assert.deepEqual([first.parts, first.strand, first.gene, first.product], [[[325, 1240]], -1, 'dmlR_1', 'HTH-type transcriptional regulator DmlR']);
  assert.equal(basesOf(first, seqOf.BAC_00001).slice(0, 3), 'ATG');
  assert.ok(endsWithStop(basesOf(first, seqOf.BAC_00001)));
  // One base off either way and almost no CDS would end in frame on a stop codon.
  const cds = r.features.filter((f) => f.type === 'CDS');
  const stopped = cds.filter((f) => endsWithStop(basesOf(f, seqOf[f.seqid]))).length;
  assert.ok(stopped >= 0.98 * cds.length, `${stopped} of ${cds.length} CDS end on a stop codon`);
});

test('RefSeq GenBank of 75 records: feature counts by key, every gene folded into its product', (t) => {
  if (skip) return t.skip(skip);
  const text = any2fasta('test.gbk.gz');
  const r = parseGenbank(text, 'test.gbk');
  assert.equal(r.ok, true, r.message);
  assert.equal(r.records.length, (text.match(/^LOCUS /gm) || []).length);
  assert.equal(r.records.length, 75);
  const keys = genbankKeyCounts(text);
  assert.equal(r.foldedGenes, keys.gene);
  assert.deepEqual(countByClass(r.features), {
    CDS: keys.CDS, tRNA: keys.tRNA, rRNA: keys.rRNA, ncRNA: keys.ncRNA + keys.tmRNA,
    repeat: keys.repeat_region, other: keys.misc_feature + keys.regulatory,
  });
  assert.equal(r.features.length + keys.source + keys.gene, Object.values(keys).reduce((a, b) => a + b));
  const seqOf = Object.fromEntries(r.sequences.map((s) => [s.name, s.sequence]));
  for (const rec of r.records) assert.equal(seqOf[rec.name].length, rec.length, rec.name);
  const m = matchFeatures(r.features, r.records);
  assert.deepEqual([m.unknown.count, m.pastEnd.count], [0, 0]);
  const cds = r.features.filter((f) => f.type === 'CDS');
  const stopped = cds.filter((f) => endsWithStop(basesOf(f, seqOf[f.seqid]))).length;
  assert.ok(stopped >= 0.9 * cds.length, `${stopped} of ${cds.length} CDS end on a stop codon`);
});

test('NC_005816: the GenBank ORIGIN is the .fna sequence, and its CDS are the .ffn records', (t) => {
  if (skip) return t.skip(skip);
  const r = parseGenbank(biopython('NC_005816.gb.gz'), 'NC_005816.gb');
  assert.equal(r.ok, true, r.message);
  const fna = biopython('NC_005816.fna.gz').split('\n');
  const header = fna[0].slice(1).split(/\s/)[0];
  assert.equal(r.sequences[0].sequence.toUpperCase(), fna.slice(1).join('').toUpperCase());
  const keys = genbankKeyCounts(biopython('NC_005816.gb.gz'));
  assert.deepEqual(countByClass(r.features), { CDS: keys.CDS, tRNA: 0, rRNA: 0, ncRNA: 0, repeat: keys.repeat_region, other: keys.misc_feature + keys.variation });
  // The genome's header is gi|45478711|ref|NC_005816.1|; the features name NC_005816.
  const m = matchFeatures(r.features, [{ name: header, length: r.records[0].length }]);
  assert.deepEqual([m.features.length, m.unknown.count, m.pastEnd.count], [r.features.length, 0, 0]);
  const ffn = biopython('NC_005816.ffn.gz').split('>').slice(1).map((rec) => rec.split('\n').slice(1).join('').toUpperCase());
  const ours = r.features.filter((f) => f.type === 'CDS').map((f) => basesOf(f, r.sequences[0].sequence));
  assert.deepEqual(ours.sort(), ffn.sort());
});

const kMalformed = [
  { file: 'negative_location.gb.gz', message: "line 15: feature CDS: not a location: 'complement(-2..492)'" },
  { file: 'invalid_misc_feature.gb.gz', message: 'line 15: feature misc_feature has no location' },
  { file: 'invalid_product.gb.gz', message: 'line 17: a qualifier is /name or /name=value' },
  { file: 'bad_origin_wrap_linear.gb', message: "line 33: feature gene: not a location: '6801..100'" },
  { file: 'no_end_marker.gb.gz', message: "record AB070938 has no closing '//' line: the file may be cut short" },
  { file: 'no_origin_no_end.gb', message: "record AB070938 has no closing '//' line: the file may be cut short" },
];

test('Biopython\'s malformed GenBank files are refused with the line and what is wrong', (t) => {
  if (skip) return t.skip(skip);
  for (const c of kMalformed) {
    const r = parseGenbank(biopython(c.file), c.file);
    assert.equal(r.ok, false, c.file);
    assert.ok(r.message.startsWith(`${c.file}: `) && r.message.includes(c.message), `${c.file}: ${r.message}`);
    assert.equal(r.features, undefined);
  }
  // A location wrapped in the middle of a number, and qualifier text that looks like a qualifier,
  // are read.
  const wrapped = parseGenbank(biopython('bad_loc_wrap.gb.gz'), 'bad_loc_wrap.gb');
  assert.deepEqual(wrapped.features[0].parts.at(-2), [4875, 5028]);
  assert.equal(parseGenbank(biopython('extra_keywords.gb.gz'), 'extra_keywords.gb').ok, true);
});

// Features' parts as the lines tabix gives for a 1-based inclusive region.
const overlapping = (features, seqid, from, to) => features.filter((f) => f.seqid === seqid)
  .flatMap((f) => f.parts.filter(([s, e]) => s < to && e > from - 1).map(([s, e]) => `${f.type} ${s + 1} ${e}`)).sort();

test('tabix\'s GFF and BED: the parts over a region are the lines tabix cut for it', (t) => {
  if (skip) return t.skip(skip);
  const gffText = tabix('gff_file.gff');
  const gff = parseGff3(gffText, 'gff_file.gff');
  assert.equal(gff.ok, true, gff.message);
  const lines = gffText.split('\n').filter((l) => l.split('\t').length === 9);
  assert.equal(gff.features.reduce((n, f) => n + f.parts.length, 0), lines.length);
  const parentsOf = (type) => new Set(lines.filter((l) => l.split('\t')[2] === type).map((l) => /Parent=([^;]+)/.exec(l)[1])).size;
  assert.equal(gff.features.filter((f) => f.type === 'CDS').length, parentsOf('CDS'));
  assert.equal(gff.features.filter((f) => f.type === 'exon').length, parentsOf('exon'));
  const cut = tabix('gff_file.X.2934832.2935190.out').split('\n').filter(Boolean)
    .map((l) => l.split('\t')).map((c) => `${c[2]} ${c[3]} ${c[4]}`).sort();
  assert.deepEqual(overlapping(gff.features, 'X', 2934832, 2935190), cut);

  const bedText = tabix('bed_file.bed');
  const bed = parseBed(bedText, 'bed_file.bed');
  assert.equal(bed.ok, true, bed.message);
  assert.equal(bed.features.length, bedText.split('\n').filter((l) => l && l[0] !== '#').length);
  const bedCut = tabix('bed_file.Y.100200.out').split('\n').filter(Boolean).map((l) => l.split('\t')[3]);
  assert.deepEqual(bed.features.filter((f) => f.seqid === 'Y' && f.start < 100200 && f.end > 100199).map((f) => f.gene), bedCut);
});
