// The record index, extraction, Go to base and the record filter (viewer/js/io/records/) on small
// fixtures: hand-checked rows first, then random files against a plain reference that cuts the
// file into pieces as a 4096-byte fgets buffer would and reads them one by one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  createRecordIndexer, indexFastaBytes, indexFastaFile, ENGINE_MAX_BASES,
} from '../../viewer/js/io/records/record_index.js';
import { recordBlob, recordBytes, recordFileName } from '../../viewer/js/io/records/record_extract.js';
import { describeBase, locateBase, parseGoTo, recordStarts, wholeNumberOf } from '../../viewer/js/io/records/base_position.js';
import { filterRecords } from '../../viewer/js/io/records/record_filter.js';
import { indexPasses, recordIndexOf, stopIndexing } from '../../viewer/js/io/records/file_index.js';
import { programBases } from '../../viewer/js/io/input_checks.js';

const bytesOf = (text) => new Uint8Array(Buffer.from(text, 'latin1'));
const BOM = '\xef\xbb\xbf';
const longHeader = `>big ${'h'.repeat(5000)}ACGT`;  // letters past the programs' cut are no bases

// [what, file, [[name, length, helixgen start, byteStart, byteEnd], …], preambleBytes]
const kCases = [
  ['two records', '>chr1 test\nACGT\n>chr2\nGG\n', [['chr1', 4, 0, 0, 16], ['chr2', 2, 4, 16, 25]], 0],
  ['CR LF and blank lines', '>a x\r\nAC\r\n\r\nGT\r\n\r\n>b\r\nT\r\n', [['a', 4, 0, 0, 18], ['b', 1, 4, 18, 25]], 0],
  ['empty records', '>e1\n>a\nAC\n>e2\n\n>b\nG\n>e3', [['e1', 0, 0, 0, 4], ['a', 2, 0, 4, 10], ['e2', 0, 2, 10, 15], ['b', 1, 2, 15, 20], ['e3', 0, 3, 20, 23]], 0],
  ['no header line', 'ACGT\nACGT\n', [], 10],
  ['letters before the first header', ';made by hand\nACGT\n>r\nA\n', [['r', 1, 0, 19, 24]], 19],
  ['byte-order mark', `${BOM}>r one\nAC\n`, [['r', 2, 0, 3, 13]], 3],
  ['header at the end without a line end', '>a\nA\n>last word', [['a', 1, 0, 0, 5], ['last', 0, 1, 5, 15]], 0],
  ['a bare ">"', '>\nACG\n>\n', [['', 3, 0, 0, 6], ['', 0, 3, 6, 8]], 0],
  ['a blank before ">" is sequence', '>a\nAC\n >b\n', [['a', 3, 0, 0, 10]], 0],
  ['lower case, digits, IUPAC, gaps', '>a\n1 acgt nryx\n2 AC-GT*.\n', [['a', 12, 0, 0, 25]], 0],
  ['NUL ends the letters of its piece', '>a\nAC\0GT\nTT\n', [['a', 4, 0, 0, 12]], 0],
  ['an over-long header', `${longHeader}\nAC\n>b\nG\n`, [['big', 2, 0, 0, longHeader.length + 4], ['b', 1, 2, longHeader.length + 4, longHeader.length + 9]], 0],
  ['">" inside a long line is no header', `>a\n${'A'.repeat(4095)}>b\n`, [['a', 4096, 0, 0, 4101]], 0],
  ['">" after 4095 characters of the first line', `${'x'.repeat(4095)}>b\nAC\n`, [], 4101],
];

test('index: names, lengths and starts of hand-checked files', () => {
  for (const [what, text, want, preamble] of kCases) {
    const index = indexFastaBytes(bytesOf(text));
    const got = index.records.map((r) => [r.name, r.length, r.helixgen.start, r.byteStart, r.byteEnd]);
    assert.deepEqual(got, want, what);
    assert.equal(index.preambleBytes, preamble, what);
    assert.equal(index.fileBytes, text.length, what);
    // Both programs read as many bases as input_checks counts.
    assert.equal(index.bases.helixgen, programBases(bytesOf(text)).bases, what);
    for (const r of index.records) assert.deepEqual(r.engine, r.helixgen, what);
  }
});

test('index: header texts, CR dropped, the programs\' cut', () => {
  const index = indexFastaBytes(bytesOf(`>a  desc\r\nA\n${longHeader}\nA\n>\xc3\xa9t\xc3\xa9 b\n`));
  const [a, big, utf] = index.records;
  assert.deepEqual([a.header, a.programHeader, a.headerCut], ['a  desc', 'a  desc', false]);
  assert.equal(big.header, longHeader.slice(1));
  assert.equal(big.programHeader, longHeader.slice(1, 4095));
  assert.equal(big.headerCut, true);
  assert.deepEqual([utf.name, utf.header], ['été', 'été b']);
});

test('index: chunks cut anywhere give the same index', async () => {
  for (const [what, text] of kCases) {
    const bytes = bytesOf(text);
    const whole = indexFastaBytes(bytes);
    for (const size of [1, 2, 3, 4, 7, 4095, 4096]) {
      const indexer = createRecordIndexer();
      for (let i = 0; i < bytes.length; i += size) indexer.push(bytes.slice(i, i + size));
      assert.deepEqual(indexer.finish(), whole, `${what}, chunks of ${size}`);
    }
    assert.deepEqual(await indexFastaFile(new Blob([bytes])), whole, `${what}, as a Blob`);
  }
});

// The reference: the file cut into what each fgets call returns, each piece read by the rules.
function referenceIndex(bytes) {
  const records = [];
  let bases = 0, inHeaderLine = false, header = [];
  let at = 0, lineStart = true;
  const bom = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf;
  const closeHeader = () => {
    let text = Buffer.from(header.flat()).toString('utf8');
    records[records.length - 1].header = text.replace(/\r$/, '');
  };
  while (at < bytes.length) {
    let end = at;
    while (end < bytes.length && end - at < 4095) if (bytes[end++] === 10) break;
    const from = at === 0 && bom ? 3 : at;
    const piece = [...bytes.subarray(from, end)];
    const endsLine = bytes[end - 1] === 10;
    const content = endsLine ? piece.slice(0, -1) : piece;
    if (lineStart && piece[0] === 62) {
      if (records.length && inHeaderLine) closeHeader();
      records.push({ start: bases, byteStart: from });
      header = [content.slice(1)];
      inHeaderLine = true;
    } else if (inHeaderLine) {
      header.push(content);
    } else if (records.length) {
      for (const c of piece) {
        if (c === 0) break;
        if ((c | 32) >= 97 && (c | 32) <= 122) bases++;
      }
    }
    if (inHeaderLine && endsLine) { closeHeader(); inHeaderLine = false; }
    lineStart = endsLine;
    at = end;
  }
  if (inHeaderLine) closeHeader();
  return records.map((r, i) => {
    const next = records[i + 1];
    return [r.header, r.byteStart, next ? next.byteStart : bytes.length, r.start, (next ? next.start : bases) - r.start];
  });
}

// A random file of short and over-long lines, headers, blanks, CRs and NULs.
function randomFile(seed) {
  let s = seed;
  const rand = (n) => { s = (s * 1103515245 + 12345) % 2147483648; return s % n; };
  const alphabet = 'ACgtn>> \r\0-1;\xe9';
  let out = rand(4) === 0 ? BOM : '';
  const lines = 1 + rand(40);
  for (let l = 0; l < lines; l++) {
    const kind = rand(10);
    const len = kind < 2 ? 4085 + rand(20) : kind === 2 ? 8180 + rand(20) : rand(12);
    let line = rand(3) === 0 ? '>' : '';
    for (let k = 0; k < len; k++) line += alphabet[rand(alphabet.length)];
    out += line + (rand(8) === 0 ? '\r\n' : l === lines - 1 && rand(2) ? '' : '\n');
  }
  return out;
}

test('index: random files agree with the reference', () => {
  for (let seed = 1; seed <= 400; seed++) {
    const bytes = bytesOf(randomFile(seed));
    const index = indexFastaBytes(bytes);
    const got = index.records.map((r) => [r.header, r.byteStart, r.byteEnd, r.helixgen.start, r.length]);
    assert.deepEqual(got, referenceIndex(bytes), `seed ${seed}`);
    assert.equal(index.bases.helixgen, programBases(bytes).bases, `seed ${seed}`);
  }
});

// Records around the engine's cap: a fills it but 200 bases, b crosses it, c lies past it.
function cappedIndex() {
  const a = ENGINE_MAX_BASES - 200;
  const text = `>a\n${'A'.repeat(a)}\n>b\n${'C'.repeat(500)}\n>c\nGGG\n`;
  return indexFastaBytes(bytesOf(text));
}

test('index: the engine keeps the first 16,777,215 bases', () => {
  const index = cappedIndex();
  const spans = index.records.map((r) => [r.name, r.length, r.helixgen.start, r.engine.start, r.engine.length]);
  const a = ENGINE_MAX_BASES - 200;
  assert.deepEqual(spans, [['a', a, 0, 0, a], ['b', 500, a, a, 200], ['c', 3, a + 500, ENGINE_MAX_BASES, 0]]);
  assert.deepEqual(index.bases, { helixgen: a + 503, engine: ENGINE_MAX_BASES });
  assert.deepEqual(parseGoTo('b:200', index, 'engine'), { ok: true, baseIndex: ENGINE_MAX_BASES - 1, record: 1, position: 200 });
  assert.match(parseGoTo('b:201', index, 'engine').message, /past the engine's first 16,777,215 bases/);
  assert.deepEqual(parseGoTo('b:201', index), { ok: true, baseIndex: ENGINE_MAX_BASES, record: 1, position: 201 });
  assert.match(parseGoTo('c:1', index, 'engine').message, /past the engine's first/);
  assert.deepEqual(locateBase(index, ENGINE_MAX_BASES, 'helixgen'), { record: 1, position: 201 });
  assert.equal(locateBase(index, ENGINE_MAX_BASES, 'engine'), null);
  assert.deepEqual(recordStarts(index, 'helixgen').map((m) => m.baseIndex), [0, a, a + 500]);
  assert.deepEqual(recordStarts(index, 'engine').map((m) => m.baseIndex), [0, a]);
});

// What each file's asks give: its index, each from the one pass made of it, or null for a pass
// stopped before it ended; passes: the passes the row begins.
const kShared = [
  { what: 'three asks at once and one after: one pass', asks: ['ask', 'ask', 'ask', 'wait', 'ask'], passes: 1 },
  { what: 'stopped while under way: null, then indexed anew', asks: ['ask', 'stop', 'wait', 'ask'], passes: 2, stopped: [0] },
  { what: 'a pass kept by the stop ends whole', asks: ['ask', 'stop-others', 'ask'], passes: 1 },
  { what: 'a stop after the pass ended changes nothing', asks: ['ask', 'wait', 'stop', 'ask'], passes: 1 },
];

test('shared index: one pass per file however many ask; a stopped pass answers null', async () => {
  const text = '>chr1 x\nACGT\n>chr2\nGG\n';
  const whole = indexFastaBytes(bytesOf(text));
  for (const { what, asks, passes, stopped = [] } of kShared) {
    const file = new Blob([bytesOf(text)]);
    const before = indexPasses();
    const answers = [];
    for (const step of asks) {
      if (step === 'ask') answers.push(recordIndexOf(file));
      else if (step === 'stop') stopIndexing();
      else if (step === 'stop-others') stopIndexing(file);
      else await answers[answers.length - 1];
    }
    const got = await Promise.all(answers);
    assert.equal(indexPasses() - before, passes, what);
    got.forEach((index, i) => assert.deepEqual(index, stopped.includes(i) ? null : whole, `${what}: ask ${i}`));
    // Asks answered by one pass get the very same index.
    const kept = got.filter(Boolean);
    assert.ok(kept.every((index) => index === kept[0]), what);
  }
});

test('extraction: the record\'s bytes, and a Blob sliced from the file', async () => {
  const text = `${BOM};note\n>a one\r\nAC\r\n\r\n>b\nGG\nTT`;
  const bytes = bytesOf(text);
  const index = indexFastaBytes(bytes);
  const wanted = ['>a one\r\nAC\r\n\r\n', '>b\nGG\nTT'];
  for (const [i, r] of index.records.entries()) {
    assert.equal(Buffer.from(recordBytes(bytes, r)).toString('latin1'), wanted[i]);
    const blob = recordBlob(new Blob([bytes]), r);
    assert.equal(Buffer.from(await blob.arrayBuffer()).toString('latin1'), wanted[i]);
    // Alone, the record is the one record of its file, with the same bases.
    const alone = indexFastaBytes(recordBytes(bytes, r));
    assert.deepEqual(alone.records.map((x) => [x.name, x.header, x.length]), [[r.name, r.header, r.length]]);
  }
});

test('extraction: file names for a record alone', () => {
  const rows = [
    ['genome.fa', 'chr1', 'genome.chr1.fasta'],
    ['GCF_000005845.2.fna.gz', 'NC_000913.3', 'GCF_000005845.2.NC_000913.3.fasta'],
    ['reads', 'gi|45478711|ref|NC_005816.1|', 'reads.gi_45478711_ref_NC_005816.1_.fasta'],
    ['', '', 'genome.record.fasta'],
  ];
  for (const [file, name, want] of rows) assert.equal(recordFileName(file, { name }), want, `${file} ${name}`);
});

// Two chromosomes, an empty record, a name holding ':', and names that differ in case only.
const kGenome = indexFastaBytes(bytesOf('>chrI\nACGTACGTAC\n>chrII x\nGGGGG\n>empty\n>HLA:01\nTTT\n>Plas\nA\n>plas\nC\n>pLAS2\nG\n'));

// [typed, program, want: [index, record, position] or a pattern the refusal matches]
const kGoTo = [
  ['chrI:1', 'helixgen', [0, 0, 1]],
  ['chrI:10', 'helixgen', [9, 0, 10]],
  ['chrII:1', 'helixgen', [10, 1, 1]],
  [' chrii : 5 ', 'helixgen', [14, 1, 5]],
  ['chrII', 'helixgen', [10, 1, 1]],
  ['HLA:01:2', 'helixgen', [16, 3, 2]],
  ['HLA:01', 'helixgen', [15, 3, 1]],
  ['Plas:1', 'helixgen', [18, 4, 1]],
  ['plas:1', 'helixgen', [19, 5, 1]],
  ['plas2:1', 'helixgen', [20, 6, 1]],
  ['PLAS:1', 'helixgen', /'PLAS' names 2 records \(Plas at base index 18, plas at base index 19\); type a base index instead/],
  ['0', 'helixgen', [0, 0, 1]],
  ['14', 'engine', [14, 1, 5]],
  ['20', 'helixgen', [20, 6, 1]],
  ['1_0', 'helixgen', [10, 1, 1]],
  ['21', 'helixgen', /base index 21 is past the end: the joined sequence holds 21 bases, indices 0 to 20/],
  ['1,0', 'helixgen', /not a whole number/],
  ['chrI:11', 'helixgen', /chrI holds 10 bases: position 11 is past its end/],
  ['chrI:0', 'helixgen', /positions count from 1/],
  ['chrI:-3', 'helixgen', /position '-3' is not a whole number/],
  ['chrI:1.5', 'helixgen', /not a whole number/],
  ['chrI:', 'helixgen', /no position after 'chrI:'/],
  ['chrX:5', 'helixgen', /no record is named 'chrX' \(this file's 7 records are chrI, chrII, empty, HLA:01, Plas, …\)/],
  ['chrX', 'helixgen', /no record is named 'chrX'/],
  ['empty:1', 'helixgen', /record empty holds no base/],
  ['empty', 'helixgen', /record empty holds no base/],
  ['', 'helixgen', /type a base/],
  ['-1', 'helixgen', /no record is named '-1'/],
];

test('Go to base: record:position, a name alone, or a base index', () => {
  for (const [typed, program, want] of kGoTo) {
    const got = parseGoTo(typed, kGenome, program);
    if (want instanceof RegExp) {
      assert.equal(got.ok, false, `${typed}: ${JSON.stringify(got)}`);
      assert.match(got.message, want, typed);
    } else {
      assert.deepEqual(got, { ok: true, baseIndex: want[0], record: want[1], position: want[2] }, typed);
    }
  }
  assert.match(parseGoTo('3', indexFastaBytes(bytesOf('ACGT\n')), 'helixgen').message, /this genome holds no base/);
  assert.match(parseGoTo('a:1', indexFastaBytes(bytesOf('ACGT\n'))).message, /this file has no record/);
  const twice = indexFastaBytes(bytesOf('>x\nAC\n>x\nG\n'));
  assert.match(parseGoTo('x:1', twice).message, /'x' names 2 records \(x at base index 0, x at base index 2\)/);
  assert.deepEqual(parseGoTo('2', twice), { ok: true, baseIndex: 2, record: 1, position: 1 });
});

test('Go to base: whole numbers as people type them', () => {
  const rows = [['0', 0], ['4639675', 4639675], ['4,639,675', 4639675], ['4_639_675', 4639675],
    ['12,345', 12345], ['1,23', NaN], ['1,2345', NaN], ['1__2', NaN], ['_1', NaN], ['1,', NaN],
    ['1e3', NaN], ['0x10', NaN], ['', NaN], ['99999999999999999999', NaN]];
  for (const [text, want] of rows) assert.equal(wholeNumberOf(text), want, text);
});

test('read-out: the record and the position in it for each base', () => {
  const rows = [[0, 'chrI:1 (base index 0)'], [9, 'chrI:10 (base index 9)'], [10, 'chrII:1 (base index 10)'],
    [15, 'HLA:01:1 (base index 15)'], [20, 'pLAS2:1 (base index 20)'], [21, ''], [-1, ''], [1.5, '']];
  for (const [at, want] of rows) assert.equal(describeBase(kGenome, at), want, String(at));
  // Every base's record and position lead back to it through Go to base.
  for (let i = 0; i < kGenome.bases.helixgen; i++) {
    const { record, position } = locateBase(kGenome, i);
    assert.equal(parseGoTo(`${kGenome.records[record].name}:${position}`, kGenome).baseIndex, i);
  }
});

test('marks: one per record that holds a base, where its first base is', () => {
  assert.deepEqual(recordStarts(kGenome), [[0, 0], [1, 10], [3, 15], [4, 18], [5, 19], [6, 20]].map(([record, baseIndex]) => ({ record, baseIndex })));
  assert.throws(() => recordStarts(kGenome, 'spiral'), /program is 'helixgen' or 'engine'/);
});

test('filter: substring of the name in any case, in file order', () => {
  const rows = [['', [0, 1, 2, 3, 4, 5, 6]], ['chr', [0, 1]], ['CHRI', [0, 1]], ['ii', [1]],
    ['las', [4, 5, 6]], ['  plas2 ', [6]], [':0', [3]], ['x', []], ['desc', []]];
  for (const [q, want] of rows) assert.deepEqual(filterRecords(kGenome, q), want, q);
});
