// The page's gunzip (viewer/js/io/): a compressed file gives exactly its original bytes, whether
// one gzip member, bgzip's blocks (made by Debian's bgzip) or members laid one after another; a
// file cut short or damaged makes the stream error, never end; zstd, xz and bzip2 are refused with
// their command. The same table runs in node and in headless Chromium, whose DecompressionStream
// takes one member only, so the members after the first go the other way there.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { crc32 as zlibCrc32, gzipSync } from 'node:zlib';

import { launchChromium, ROOT } from './browser.mjs';
import { randomGenome } from './random_genome.mjs';
import { startServer } from '../../viewer/serve.mjs';
import { gunzipBytes } from '../../bindings/npm/gunzip.js';
import { uncompressedName } from '../../viewer/js/io/compression.js';
import { crc32, gunzipHead, gunzipStream } from '../../viewer/js/io/gunzip.js';
import { openableFile } from '../../viewer/js/io/decompressed_file.js';
import { classifyFile } from '../../viewer/js/io/input_checks.js';
import { spiralCsvName } from '../../viewer/js/app/session.js';

// 3 MiB, so that bgzip's blocks run past the 1 MiB the reader takes at a time.
const big = randomGenome(3 << 20, 'chr1 test genome');
const lambda = readFileSync(join(ROOT, 'data', 'lambda_phage.fasta'));
const bgzip = (bytes) => execFileSync('bgzip', ['-c'], { input: bytes, maxBuffer: 1 << 26 });
const single = gzipSync(big);
const blocks = bgzip(big);
// Members of unequal sizes and an empty one, as `cat a.gz b.gz c.gz` makes.
const cuts = [0, 1000, 1000, 700001, big.length];
const members = cuts.slice(1).map((end, i) => gzipSync(big.subarray(cuts[i], end)));
const joined = Buffer.concat(members);
const named = execFileSync('gzip', ['-c', '-9', join(ROOT, 'data', 'lambda_phage.fasta')]);

const flipped = (bytes, at) => { const c = Buffer.from(bytes); c[at] ^= 0x55; return c; };
const firstBlock = blocks[16] | (blocks[17] << 8);  // BSIZE: the first block's length less one

// label, the file's bytes, and what it gives: the original bytes, or a failure of kind
// broken_gzip ('cut' or 'damaged') or compressed (a refused format, named with its command).
const CASES = [
  { label: 'one member', file: single, plain: big },
  { label: 'one member with its name in the header (gzip -9)', file: named, plain: lambda },
  { label: 'bgzip, 3 MiB', file: blocks, plain: big },
  { label: 'bgzip, one block and the end block', file: bgzip(lambda), plain: lambda },
  { label: 'four members, one of them empty', file: joined, plain: big },
  { label: 'an empty file, gzipped', file: gzipSync(Buffer.alloc(0)), plain: Buffer.alloc(0) },
  ...[5, 20, single.length >> 1, single.length - 9, single.length - 4, single.length - 1].map((at) => (
    { label: `one member cut at ${at} of ${single.length}`, file: single.subarray(0, at), broken: 'cut' })),
  ...[firstBlock >> 1, firstBlock + 1, blocks.length >> 1, blocks.length - 28].map((at) => (
    { label: `bgzip cut at ${at} of ${blocks.length}`, file: blocks.subarray(0, at), broken: 'cut' })),
  ...[members[0].length + members[1].length + 10, joined.length - 3].map((at) => (
    { label: `four members cut at ${at} of ${joined.length}`, file: joined.subarray(0, at), broken: 'cut' })),
  { label: 'one member, its CRC changed', file: flipped(single, single.length - 6), broken: 'damaged' },
  { label: 'one member, its length changed', file: flipped(single, single.length - 2), broken: 'damaged' },
  { label: 'bgzip, the first block\'s CRC changed', file: flipped(blocks, firstBlock - 6), broken: 'damaged' },
  { label: 'four members, the third\'s CRC changed', file: flipped(joined, members[0].length + members[1].length + members[2].length - 6), broken: 'damaged' },
  { label: 'one member, a byte of its data changed', file: flipped(single, single.length >> 1), broken: 'damaged' },
  { label: 'one member, then text', file: Buffer.concat([single, Buffer.from('trailing text\n')]), broken: 'damaged' },
  { label: 'one member, then two bytes', file: Buffer.concat([single, Buffer.from('x\n')]), broken: 'damaged' },
  { label: 'zstd', file: Buffer.from([0x28, 0xb5, 0x2f, 0xfd, 0x24, 0x05, 0x29, 0, 0]), refused: ['zstd', 'unzstd'] },
  { label: 'xz', file: Buffer.from([0xfd, 0x37, 0x7a, 0x58, 0x5a, 0x00, 0x00, 0x04, 0xe6]), refused: ['xz', 'unxz'] },
  { label: 'bzip2', file: Buffer.from('BZh91AY&SY\x00\x00', 'latin1'), refused: ['bzip2', 'bunzip2'] },
];

// Runs every case through openableFile and gunzipStream: {label, length, sha256, failure, streamed}
// where streamed is the stream's own end ('closed' or its error's failure kind). Self-contained,
// as it runs in the browser too: base is the URL of viewer/js/io/.
async function runCases({ base, cases }) {
  const { openableFile } = await import(`${base}decompressed_file.js`);
  const { gunzipStream, GunzipError } = await import(`${base}gunzip.js`);
  const hex = async (blob) => [...new Uint8Array(await crypto.subtle.digest('SHA-256', await blob.arrayBuffer()))]
    .map((b) => b.toString(16).padStart(2, '0')).join('');
  const from64 = (s) => Uint8Array.from(atob(s), (c) => c.charCodeAt(0));
  const out = [];
  for (const c of cases) {
    const file = new File([from64(c.file)], 'x.fa.gz');
    const r = await openableFile(file);
    const row = { label: c.label, failure: r.failure || null };
    if (r.file) { row.length = r.file.size; row.sha256 = await hex(r.file); row.name = r.file.name; }
    if (!c.refused) {
      try {
        const reader = gunzipStream(file).getReader();
        for (;;) if ((await reader.read()).done) break;
        row.streamed = 'closed';
      } catch (err) {
        row.streamed = err instanceof GunzipError ? err.failure.kind : `not a GunzipError: ${err}`;
      }
    }
    out.push(row);
  }
  return out;
}

const sha256 = async (bytes) => Buffer.from(await crypto.subtle.digest('SHA-256', bytes)).toString('hex');
const wire = CASES.map((c) => ({ label: c.label, file: Buffer.from(c.file).toString('base64'), refused: c.refused }));

async function checkRows(rows) {
  for (const [i, c] of CASES.entries()) {
    const row = rows[i];
    const at = `case "${c.label}"`;
    if (c.plain) {
      assert.equal(row.failure, null, at);
      assert.equal(row.length, c.plain.length, at);
      assert.equal(row.sha256, await sha256(c.plain), at);
      assert.equal(row.name, 'x.fa', at);
      assert.equal(row.streamed, 'closed', at);
    } else if (c.broken) {
      assert.equal(row.failure && row.failure.kind, 'broken_gzip', `${at}: ${JSON.stringify(row)}`);
      assert.match(row.failure.message, c.broken === 'cut' ? /^the gzip file is cut short \(.+\)/ : /^the gzip file is damaged \(.+\)/, at);
      assert.match(row.failure.message, /nothing was read from it.*gzip -t x\.fa\.gz/, at);
      assert.equal(row.streamed, 'broken_gzip', at);
    } else {
      assert.equal(row.failure.kind, 'compressed', at);
      const [format, tool] = c.refused;
      assert.ok(row.failure.message.includes(`is ${format}-compressed`) && row.failure.message.includes(`(${tool} x.fa.gz)`),
        `${at}: ${row.failure.message}`);
    }
  }
}

test('node: every case gives its original bytes or its failure', async () => {
  await checkRows(await runCases({ base: pathToFileURL(join(ROOT, 'viewer', 'js', 'io')).href + '/', cases: wire }));
});

test('node: gunzipBytes, for the npm package, agrees on every case', async () => {
  for (const c of CASES) {
    const r = await gunzipBytes(c.file, 'x.fa.gz');
    const at = `case "${c.label}"`;
    if (c.plain) {
      assert.ok(!r.failure, `${at}: ${r.failure && r.failure.message}`);
      assert.ok(Buffer.from(r.bytes).equals(c.plain), at);
    } else if (c.broken) {
      // zlib cannot tell a cut from damage in every case; that it refuses is what counts.
      assert.equal(r.failure && r.failure.kind, 'broken_gzip', at);
    } else {
      assert.equal(r.failure.kind, 'compressed', at);
      assert.match(r.failure.message, new RegExp(`is ${c.refused[0]}-compressed.*\\(${c.refused[1]} x\\.fa\\.gz\\)`), at);
    }
  }
  const plain = await gunzipBytes(lambda, 'lambda.fasta');
  assert.equal(plain.compressed, null);
  assert.ok(Buffer.from(plain.bytes).equals(lambda));
});

test('crc32, eight bytes a step, agrees with zlib\'s, over any split', () => {
  for (const n of [0, 1, 7, 8, 9, 15, 16, 17, 4099]) {
    const bytes = big.subarray(1000, 1000 + n);
    for (const split of [0, 1, n >> 1, n]) {
      assert.equal(crc32(crc32(0, bytes.subarray(0, split)), bytes.subarray(split)), zlibCrc32(bytes), `${n} bytes split at ${split}`);
    }
  }
});

test('gunzipHead: the first bytes for the checks, whole only when that is all the file holds', async () => {
  const HEADS = [
    { label: 'a 3 MiB member, 1000 bytes', file: single, bytes: 1000, head: big.subarray(0, 1000), whole: false },
    { label: 'bgzip, past its first block', file: blocks, bytes: 200000, head: big.subarray(0, 200000), whole: false },
    { label: 'lambda, within 1 MiB', file: named, bytes: 1 << 20, head: lambda, whole: true },
    { label: 'lambda, exactly its length', file: named, bytes: lambda.length, head: lambda, whole: true },
    { label: 'cut beyond the head', file: single.subarray(0, single.length >> 1), bytes: 1000, head: big.subarray(0, 1000), whole: false },
    { label: 'cut within the head', file: gzipSync(lambda).subarray(0, 5000), bytes: 1 << 20, broken: true },
  ];
  for (const h of HEADS) {
    const got = gunzipHead(new Blob([h.file]), h.bytes, { name: 'x.fa.gz' });
    if (h.broken) {
      await assert.rejects(got, (err) => err.failure.kind === 'broken_gzip', h.label);
      continue;
    }
    const { head, whole } = await got;
    assert.equal(whole, h.whole, h.label);
    assert.ok(Buffer.from(head).equals(h.head), h.label);
  }
});

test('a ReadableStream of gzip bytes decompresses as its Blob does; a plain file is handed on as it is', async () => {
  const parts = [];
  for await (const chunk of gunzipStream(new Blob([blocks]).stream())) parts.push(chunk);
  assert.ok(Buffer.concat(parts).equals(big));
  const file = new File([lambda], 'lambda.fasta');
  const opened = await openableFile(file);
  assert.equal(opened.file, file);
  assert.equal(opened.compressed, null);
});

test('a gzip is checked as its decompressed file would be', async () => {
  // A binary file, a protein FASTA, an empty file and a genome: the same verdict, plain or gzipped.
  const FILES = [
    ['binary', Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 37) & 0xff).filter((b) => b < 48 || b > 122))],
    ['protein', Buffer.from('>p\nMEFILPQEFILPQKLLEFQ\n')],
    ['empty', Buffer.alloc(0)],
    ['genome', lambda],
  ];
  for (const [label, bytes] of FILES) {
    const plain = await classifyFile(new File([bytes], 'x.fa'));
    const opened = await openableFile(new File([gzipSync(bytes)], 'x.fa.gz'));
    assert.equal(opened.compressed, 'gzip', label);
    assert.deepEqual(await classifyFile(opened.file), plain, label);
    if (label !== 'genome') assert.ok(plain.failure, `${label} is refused plain`);
  }
});

test('names drop the compression extension, then the FASTA one', () => {
  const NAMES = [
    ['x.fa.gz', 'x.fa', 'x.spiral.csv'],
    ['GCF_000005845.2.fna.bgz', 'GCF_000005845.2.fna', 'GCF_000005845.2.spiral.csv'],
    ['genome.FASTA.GZ', 'genome.FASTA', 'genome.spiral.csv'],
    ['reads.gzip', 'reads', 'reads.spiral.csv'],
    ['x.fa', 'x.fa', 'x.spiral.csv'],
    ['x.gz.fa', 'x.gz.fa', 'x.gz.spiral.csv'],
    ['.gz', '', 'genome.spiral.csv'],
  ];
  for (const [name, plain, csv] of NAMES) {
    assert.equal(uncompressedName(name), plain, name);
    assert.equal(spiralCsvName(uncompressedName(name)), csv, name);
  }
});

test('chromium: the same cases, and the decompressed File read back in a worker as WORKERFS reads it', { timeout: 300000 }, async () => {
  const server = await startServer({ port: 0, root: join(ROOT, 'viewer') });
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(`${origin}/style.css`);
    const rows = await page.evaluate(`(${runCases})(${JSON.stringify({ base: `${origin}/js/io/`, cases: wire })})`);
    await checkRows(rows);

    // In a module worker: decompressedFile builds the File in batches; FileReaderSync reads it in
    // blocks, as the workers' WORKERFS does.
    const src = `
      import { decompressedFile } from '${origin}/js/io/decompressed_file.js';
      onmessage = async ({ data }) => {
        const file = await decompressedFile(new File([data], 'big.fasta.bgz'));
        const reader = new FileReaderSync();
        const parts = [];
        for (let at = 0; at < file.size; at += 1 << 20) parts.push(new Uint8Array(reader.readAsArrayBuffer(file.slice(at, at + (1 << 20)))));
        const all = new Uint8Array(file.size);
        let p = 0;
        for (const part of parts) { all.set(part, p); p += part.length; }
        const d = new Uint8Array(await crypto.subtle.digest('SHA-256', all));
        postMessage({ name: file.name, size: file.size, sha256: [...d].map((b) => b.toString(16).padStart(2, '0')).join('') });
      };`;
    const got = await page.evaluate(async ({ src, b64 }) => {
      const w = new Worker(URL.createObjectURL(new Blob([src], { type: 'text/javascript' })), { type: 'module' });
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      return new Promise((ok, no) => { w.onmessage = (e) => ok(e.data); w.onerror = (e) => no(new Error(e.message)); w.postMessage(bytes); });
    }, { src, b64: blocks.toString('base64') });
    assert.deepEqual(got, { name: 'big.fasta', size: big.length, sha256: await sha256(big) });
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    server.close();
  }
});
