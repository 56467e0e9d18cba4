// The page's annotation decoders on small fixtures whose every coordinate is checked by hand: the
// bases a feature covers are read out of the sequence the fixture carries.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseGff3 } from '../../viewer/js/io/annotations/gff3.js';
import { parseGenbank } from '../../viewer/js/io/annotations/genbank.js';
import { parseBed } from '../../viewer/js/io/annotations/bed.js';
import { parseAnnotation, fastaTextOf, carriedRecords } from '../../viewer/js/io/annotations/open_annotation.js';
import { matchFeatures } from '../../viewer/js/io/annotations/matching.js';
import { buildSearchIndex } from '../../viewer/js/io/annotations/search_index.js';
import { colourBases } from '../../viewer/js/io/annotations/colouring.js';
import { countByClass } from '../../viewer/js/io/annotations/feature_model.js';

//                 1234567890123456789012345678
const kSequence = 'ATGAAATAGCCCGGGTTTCATTTTAAAC';
const bases = (f) => f.parts.map(([s, e]) => kSequence.slice(s, e)).join('');
const revcomp = (s) => [...s].reverse().map((c) => ({ A: 'T', T: 'A', G: 'C', C: 'G' })[c]).join('');

const kGff = [
  '##gff-version 3',
  'ctg1\tsrc\tCDS\t1\t9\t.\t+\t0\tID=cds1;gene=abcA;locus_tag=T_0001;product=first protein',
  'ctg1\tsrc\tgene\t16\t28\t.\t-\t.\tID=g2;Name=xyzB;locus_tag=T_0002',
  'ctg1\tsrc\tmRNA\t16\t28\t.\t-\t.\tID=m2;Parent=g2',
  'ctg1\tsrc\texon\t16\t18\t.\t-\t.\tParent=m2',
  'ctg1\tsrc\texon\t19\t21\t.\t-\t.\tParent=m2',
  'ctg1\tsrc\tCDS\t10\t12\t.\t+\t0\tID=split;product=two lines',
  'ctg1\tsrc\tCDS\t13\t15\t.\t+\t0\tID=split;product=two lines',
  '##FASTA',
  '>ctg1 a contig',
  kSequence.slice(0, 14),
  kSequence.slice(14),
  '',
].join('\n');

test('GFF3 counts from 1, inclusive: a CDS at 1..9 is the first nine bases, ATG to TAG', () => {
  const r = parseGff3(kGff, 'a.gff3');
  assert.equal(r.ok, true, r.message);
  const cds = r.features.find((f) => f.id === 'cds1');
  assert.deepEqual(cds.parts, [[0, 9]]);
  assert.equal(bases(cds), 'ATGAAATAG');
  assert.deepEqual([cds.gene, cds.locusTag, cds.product, cds.strand, cds.line], ['abcA', 'T_0001', 'first protein', 1, 2]);
  assert.deepEqual(r.sequences, [{ name: 'ctg1', sequence: kSequence }]);
  assert.equal(r.fastaText, `>ctg1 a contig\n${kSequence.slice(0, 14)}\n${kSequence.slice(14)}\n`);
  assert.equal(fastaTextOf(r.sequences), `>ctg1\n${kSequence}\n`);
  assert.deepEqual(carriedRecords(r), [{ name: 'ctg1', length: 28 }]);
});

test('GFF3 multi-line features: lines sharing an ID are one feature, exons under a Parent are one', () => {
  const r = parseGff3(kGff, 'a.gff3');
  const split = r.features.filter((f) => f.id === 'split');
  assert.equal(split.length, 1);
  assert.deepEqual(split[0].parts, [[9, 12], [12, 15]]);
  assert.equal(bases(split[0]), 'CCCGGG');
  const exons = r.features.filter((f) => f.type === 'exon');
  assert.equal(exons.length, 1);
  assert.deepEqual(exons[0].parts, [[15, 18], [18, 21]]);
  assert.equal(revcomp(bases(exons[0])), 'ATGAAA');
  assert.deepEqual([exons[0].gene, exons[0].locusTag, exons[0].strand], ['xyzB', 'T_0002', -1]);
  assert.deepEqual(countByClass(r.features), { CDS: 2, tRNA: 0, rRNA: 0, ncRNA: 0, repeat: 0, other: 3 });
});

test('BED counts from 0, half-open: 0 9 is the first nine bases; twelve columns give blocks', () => {
  const r = parseBed('track name=x\nctg1\t0\t9\tabcA\t0\t+\n', 'a.bed');
  assert.equal(r.ok, true, r.message);
  assert.equal(bases(r.features[0]), 'ATGAAATAG');
  assert.deepEqual([r.features[0].gene, r.features[0].strand, r.features[0].line], ['abcA', 1, 2]);
  const blocks = parseBed('ctg1\t9\t21\tb\t0\t-\t9\t21\t0\t2\t3,3,\t0,9,\n', 'b.bed').features[0];
  assert.deepEqual(blocks.parts, [[9, 12], [18, 21]]);
  assert.equal(bases(blocks), 'CCCCAT');
});

const kGenbankLocations = [
  { location: '1..9', parts: [[0, 9]], strand: 1, text: 'ATGAAATAG' },
  { location: 'complement(16..24)', parts: [[15, 24]], strand: -1, text: 'TTTCATTTT' },
  { location: 'join(1..3,7..9)', parts: [[0, 3], [6, 9]], strand: 1, text: 'ATGTAG' },
  { location: 'complement(join(16..18,22..24))', parts: [[15, 18], [21, 24]], strand: -1, text: 'TTTTTT' },
  { location: 'join(complement(22..24),complement(16..18))', parts: [[15, 18], [21, 24]], strand: -1, text: 'TTTTTT' },
  { location: 'order(1..3,10..12)', parts: [[0, 3], [9, 12]], strand: 1, text: 'ATGCCC' },
  { location: '<1..>9', parts: [[0, 9]], strand: 1, text: 'ATGAAATAG' },
  { location: 'complement(<16..24)', parts: [[15, 24]], strand: -1, text: 'TTTCATTTT' },
  { location: '5', parts: [[4, 5]], strand: 1, text: 'A' },
  { location: 'join(26..28,1..3)', parts: [[0, 3], [25, 28]], strand: 1, text: 'ATGAAC' },
  { location: '26..3', parts: [[0, 3], [25, 28]], strand: 1, text: 'ATGAAC' }, // over the origin of a circular record
  { location: 'join(1..3,\n                     7..9)', parts: [[0, 3], [6, 9]], strand: 1, text: 'ATGTAG' },
];

function genbankOf(location, { circular = true, origin = kSequence, end = '//' } = {}) {
  const lines = [`LOCUS       ctg1                      ${kSequence.length} bp    DNA     ${circular ? 'circular' : 'linear  '} BCT 01-JAN-2000`,
    'FEATURES             Location/Qualifiers',
    '     source          1..28',
    `     CDS             ${location}`,
    '                     /gene="abcA"',
    '                     /product="a protein whose name',
    '                     goes on"',
    'ORIGIN'];
  for (let i = 0; i < origin.length; i += 10) lines.push(`${String(i + 1).padStart(9)} ${origin.slice(i, i + 10).toLowerCase()}`);
  if (end) lines.push(end);
  return `${lines.join('\n')}\n`;
}

test('GenBank locations: join, complement, order, partial ends, over the origin', () => {
  for (const c of kGenbankLocations) {
    const r = parseGenbank(genbankOf(c.location), 'a.gb');
    assert.equal(r.ok, true, `${c.location}: ${r.message}`);
    assert.equal(r.features.length, 1, c.location);
    const f = r.features[0];
    assert.deepEqual([f.parts, f.strand], [c.parts, c.strand], c.location);
    assert.equal(bases(f), c.text, c.location);
    assert.deepEqual([f.gene, f.product, f.line], ['abcA', 'a protein whose name goes on', 4], c.location);
    assert.deepEqual(r.records, [{ name: 'ctg1', length: 28, accession: '', version: '', circular: true }]);
    assert.equal(r.sequences[0].sequence, kSequence.toLowerCase());
  }
});

test('GenBank: a gene is folded into the CDS that shares its locus_tag; records come one by one', () => {
  const one = (name, tag) => [`LOCUS       ${name}   12 bp    DNA     linear   BCT 01-JAN-2000`,
    'FEATURES             Location/Qualifiers',
    '     gene            1..9', `                     /gene="g${tag}"`, `                     /locus_tag="${tag}"`,
    '     CDS             1..9', `                     /locus_tag="${tag}"`,
    '     gene            10..12', '                     /locus_tag="lonely"',
    'ORIGIN', '        1 atgaaatagc cc', '//'].join('\n');
  const r = parseGenbank(`${one('r1', 'A')}\n${one('r2', 'B')}\n`, 'two.gb');
  assert.equal(r.ok, true, r.message);
  assert.deepEqual(r.records.map((x) => [x.name, x.length]), [['r1', 12], ['r2', 12]]);
  assert.deepEqual(r.features.map((f) => [f.seqid, f.type, f.gene, f.locusTag]),
    [['r1', 'CDS', 'gA', 'A'], ['r1', 'gene', '', 'lonely'], ['r2', 'CDS', 'gB', 'B'], ['r2', 'gene', '', 'lonely']]);
  assert.equal(r.foldedGenes, 2);
});

// Each refusal names the file, the line and what is wrong, and gives no features at all.
const kRefusals = [
  { name: 'a.gff3', text: kGff.replace('\t1\t9\t', '\tabc\t9\t'), message: "a.gff3: line 2: column 4 (start) is not a number: 'abc'" },
  { name: 'a.gff3', text: kGff.replace('\t16\t18\t', '\t16\t\t'), message: "a.gff3: line 5: column 5 (end) is not a number: ''" },
  { name: 'a.gff3', text: kGff.replace('\t19\t21\t', '\t21\t19\t'), message: 'a.gff3: line 6: column 5 (end) 19 is before column 4 (start) 21' },
  { name: 'a.gff3', text: kGff.replace('\t+\t0\tID=split', '\t*\t0\tID=split'), message: "a.gff3: line 7: column 7 (strand) is not +, -, . or ?: '*'" },
  { name: 'a.gff3', text: kGff.replace('ctg1\tsrc\tgene\t16\t28', 'ctg1 src gene 16 28'), message: 'a.gff3: line 3: has 5 tab-separated columns; a GFF3 feature line has 9' },
  { name: 'a.gff3', text: kGff.replace('Parent=m2', 'Parent=nowhere'), message: 'a.gff3: line 5: Parent=nowhere names no feature in this file' },
  { name: 'a.gff3', text: kGff.replace('CDS\t13\t15', 'exon\t13\t15'), message: 'a.gff3: line 8: ID=split is of type exon on ctg1 here, of type CDS on ctg1 on line 7' },
  { name: 'a.bed', text: 'c\t0\t9\nc\tx\t9\n', message: "a.bed: line 2: column 2 (chromStart) is not a number: 'x'" },
  { name: 'a.bed', text: 'c\t9\t0\n', message: 'a.bed: line 1: column 3 (chromEnd) 0 is before column 2 (chromStart) 9' },
  { name: 'a.bed', text: 'c\t0\t9\tn\t0\t+\nc\t0\t9\n', message: 'a.bed: line 2: has 3 columns where the lines before have 6' },
  { name: 'a.bed', text: 'c\t0\t9\tn\t0\t+\t0\t9\t0\t2\t3,\t0,\n', message: 'a.bed: line 1: columns 11 and 12 (blockSizes, blockStarts) do not hold 2 whole numbers each' },
  { name: 'a.gb', text: genbankOf('join(1..3,7..'), message: "a.gb: line 4: feature CDS: not a location: 'join(1..3,7..'" },
  { name: 'a.gb', text: genbankOf('26..3', { circular: false }), message: "a.gb: line 4: feature CDS: not a location: '26..3'" },
  { name: 'a.gb', text: genbankOf('1..9', { end: '' }), message: "a.gb: line 11: record ctg1 has no closing '//' line: the file may be cut short" },
  { name: 'a.gb', text: genbankOf('1..9', { origin: kSequence.slice(1) }), message: 'a.gb: line 1: record ctg1: ORIGIN holds 27 bases, its LOCUS line says 28' },
  { name: 'a.gb', text: genbankOf('1..9').replace('goes on"', 'goes on'), message: 'a.gb: line 6: qualifier /product opens a quote that is not closed' },
  { name: 'a.gb', text: genbankOf('1..9').replace('     CDS ', '    CDS  '), message: "a.gb: line 4: in FEATURES, a line neither begins a feature (5 spaces, a key) nor continues one (21 spaces): '    CDS              1..9'" },
  { name: 'a.gb', text: 'nothing here\n', message: 'a.gb: holds no LOCUS line: it is not a GenBank file' },
  { name: 'notes.txt', text: 'hello\n', message: 'notes.txt: not GFF3, GenBank or BED (by its name or its first lines)' },
];

test('malformed lines are refused with the file, the line and what is wrong; nothing is half-applied', () => {
  for (const c of kRefusals) {
    const r = parseAnnotation(c.name, c.text);
    assert.equal(r.ok, false, c.message);
    assert.equal(r.message, c.message);
    assert.equal(r.features, undefined, c.message);
  }
});

test('matching: by the header\'s first word, NCBI aliases once only, the rest counted and named', () => {
  const f = (seqid, start, end) => ({ seqid, start, end, parts: [[start, end]], typeClass: 'CDS', strand: 1 });
  const records = [{ name: 'chr1', length: 100 }, { name: 'gi|45478711|ref|NC_005816.1|', length: 50 }];
  const features = [f('chr1', 0, 100), f('chr1', 90, 101), f('NC_005816', 0, 10), f('NC_005816.1', 0, 10),
    ...Array.from({ length: 7 }, (_, k) => f(`contig_${k}`, 0, 1))];
  const m = matchFeatures(features, records);
  assert.deepEqual(m.features.map((x) => [x.seqid, x.record]), [['chr1', 0], ['NC_005816', 1], ['NC_005816.1', 1]]);
  assert.deepEqual([m.unknown.count, m.pastEnd.count], [7, 1]);
  assert.deepEqual(m.messages, [
    '7 features name sequences not in this genome: contig_0, contig_1, contig_2, contig_3, contig_4, …',
    '1 feature run past the end of their sequence: chr1',
  ]);
  const twice = matchFeatures([f('NC_1', 0, 1)], [{ name: 'NC_1.1', length: 9 }, { name: 'NC_1.2', length: 9 }]);
  assert.equal(twice.unknown.count, 1);
});

test('search: prefixes of gene, locus_tag and product first, then substrings, each feature once', () => {
  const r = parseGff3(kGff, 'a.gff3');
  const index = buildSearchIndex(r.features);
  const ids = (q) => index.suggest(q).map((s) => `${s.field}:${s.text}:${s.prefix}`);
  assert.deepEqual(ids('ABC'), ['gene:abcA:true']);
  assert.deepEqual(ids('t_000').slice(0, 1), ['locusTag:T_0001:true']);
  assert.deepEqual(ids('protein'), ['product:first protein:false']);
  assert.deepEqual(ids('lines'), ['product:two lines:false']);
  assert.deepEqual(ids('  '), []);
  assert.equal(index.suggest('t', 2).length, 2);
});

test('colouring: each base takes the first-listed class over it, with that feature\'s strand', () => {
  const r = parseGff3(kGff, 'a.gff3');
  const m = matchFeatures(r.features, [{ name: 'ctg1', length: 28 }]);
  const { classes, strands } = colourBases(m.features, [2], 30);
  assert.deepEqual([...classes], [0, 0, ...Array(15).fill(1), ...Array(13).fill(6)]);
  assert.deepEqual([...strands.slice(1, 3)], [0, 1]);
  assert.equal(strands[29], -1);
});

test('CR LF line ends read as LF ones, in every format', () => {
  const files = [['a.gff3', kGff], ['a.gb', genbankOf('join(1..3,7..9)')], ['a.bed', 'ctg1\t0\t9\tabcA\t0\t+\nctg1\t9\t12\tb\t0\t-\n']];
  for (const [name, text] of files) {
    const lf = parseAnnotation(name, text);
    const crlf = parseAnnotation(name, text.replace(/\n/g, '\r\n'));
    assert.equal(lf.ok, true, name);
    assert.deepEqual(crlf.features, lf.features, name);
    assert.deepEqual(crlf.sequences, lf.sequences, name);
  }
});
