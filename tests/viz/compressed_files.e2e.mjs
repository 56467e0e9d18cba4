// Compressed files in the page, in headless Chromium (node --test): a real genome as gzip, and as
// bgzip made by Debian's bgzip, gives the page exactly what `zcat FILE | PROGRAM -` gives the
// native programs (the engine's report and frames, helixgen's statistics and Save CSV's bytes);
// Save CSV and Save PNG name the file without its compression extension; a CSV the page reads is
// read the same gzipped; refused are zstd, xz and bzip2 with their commands, a gzip cut short or
// damaged, and a gzip of a binary file as that file itself.
//   VIEWER_SITE, VELKOR_HOST_PATH, HELIXGEN_PATH, VIZ_OUT  as wasm_viewer.e2e.mjs reads them
//   HELIX_EXAMPLE_GENOMES  the example_genomes fixture's genomes (NAME.fasta.gz)
import { before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

import { ROOT, loadSettled, openTestPage } from './browser.mjs';
import { frameRows, pageFrameDifferences, summary } from './host_frames.mjs';
import { test } from './page_test.mjs';

const SITE = resolve(process.env.VIEWER_SITE || join(ROOT, 'build', 'viewer'));
// The record's layout as the site serves it, made by CMake from the record's declaration.
const layout = await import(pathToFileURL(join(SITE, 'velkor-wasm', 'vertex_layout.js')));
const VELKOR_HOST_PATH = process.env.VELKOR_HOST_PATH || join(ROOT, 'build', 'host', 'velkor_host');
const HELIXGEN_PATH = process.env.HELIXGEN_PATH || join(ROOT, 'build', 'generator', 'helixgen');
const GENOMES = process.env.HELIX_EXAMPLE_GENOMES || join(ROOT, 'build', 'example_genomes', 'genomes');
const OUT = mkdtempSync(join(process.env.VIZ_OUT ? resolve(process.env.VIZ_OUT) : tmpdir(), 'compressed-'));
const COUNT = 20000;  // helixgen's points per strand: Save CSV of a whole bacterial genome is 300 MB

// H. pylori G27 (1.65 Mb, one record) as the example package ships it (gzip), and as bgzip.
const GZ = join(GENOMES, 'hpylori_g27.fasta.gz');
const PLAIN = readFileSync(GZ).length && execFileSync('zcat', [GZ], { maxBuffer: 1 << 30 });
const BGZ = join(OUT, 'hpylori_g27.fasta.bgz');
writeFileSync(BGZ, execFileSync('bgzip', ['-c'], { input: PLAIN, maxBuffer: 1 << 30 }));

// A native program's standard output for `zcat GZ | PROGRAM - ARGS...` (through a shell's pipe:
// the programs open /dev/stdin, which node's own stdio socket is not).
function piped(program, args) {
  return execFileSync('sh', ['-c', 'zcat "$0" | "$@"', GZ, program, '-', ...args],
    { cwd: OUT, encoding: 'utf8', maxBuffer: 1 << 30 });
}

function hostOnStdin() {
  const out = piped(VELKOR_HOST_PATH, []);
  const cut = out.indexOf('genome_length: ');
  const getters = {};
  for (const m of out.slice(cut).matchAll(/^(\w+): (\S+)$/gm)) getters[m[1]] = Number(m[2]);
  return { report: out.slice(0, cut), getters };
}

function hostFrameOnStdin(start) {
  const csv = join(OUT, `frame_${start}.csv`);
  piped(VELKOR_HOST_PATH, ['1', String(start), '0', csv]);
  return frameRows(csv);
}

function statisticsBlock(out) {
  return out.slice(out.lastIndexOf('\n═', out.indexOf('φ-SPIRAL STATISTICS')), out.indexOf('Exported spiral to:'));
}

let page, pageErrors, closePage;

before(async () => {
  assert.ok(existsSync(join(SITE, 'velkor-wasm', 'velkor.wasm')), `no built site in ${SITE}`);
  ({ page, pageErrors, close: closePage } = await openTestPage(SITE, { consoleErrors: true }));
});

after(async () => { if (closePage) await closePage(); });

const settled = () => loadSettled(page);

// Opens path on the engine's tab; for the spiral's, then asks helixgen for COUNT points (a load
// sets the count to every base).
async function choose(path, tab) {
  await page.check('#tab-engine');
  await page.setInputFiles('#fasta-file', path);
  let state = await settled();
  if (tab === 'spiral') {
    // The field shows on the spiral's tab only; set before the tab is chosen, it is the count run.
    await page.$eval('#spiral-count', (el, n) => { el.value = n; }, String(COUNT));
    await page.check('#tab-spiral');
    state = await settled();
  }
  assert.equal(state.error, null, `load failed: ${state.error}`);
  return state;
}

// The page's error for a file of these bytes.
async function refusal(name, bytes) {
  const path = join(OUT, name);
  writeFileSync(path, bytes);
  await page.setInputFiles('#fasta-file', path);
  const state = await settled();
  return state.error;
}

for (const [label, file] of [['gzip', GZ], ['bgzip', BGZ]]) {
  describe(`a real genome as ${label} is its decompressed file`, () => {
    test('the engine\'s report, getters and frames are velkor_host\'s on zcat | velkor_host -', async () => {
      const native = hostOnStdin();
      await choose(file, 'engine');
      const engine = await page.evaluate(() => window.viewerState.engine);
      assert.equal(engine.report, native.report);
      assert.deepEqual(engine.getters, native.getters);
      const n = native.getters.points_per_frame, length = native.getters.genome_length;
      for (const start of [0, Math.floor(length / 2), length - Math.floor(n / 3)]) {
        const diffs = await pageFrameDifferences(page, start, n, hostFrameOnStdin(start), layout);
        assert.equal(diffs.length, 0, `start ${start}: ${summary(diffs)}`);
      }
    });

    test('helixgen\'s statistics and Save CSV\'s bytes are helixgen\'s on zcat | helixgen -, named without .gz', async () => {
      const nativeCsv = join(OUT, `native_${label}.csv`);
      const out = piped(HELIXGEN_PATH, [String(COUNT), nativeCsv]);
      await choose(file, 'spiral');
      const spiral = await page.evaluate(() => window.viewerState.spiral);
      assert.equal(spiral.count, COUNT);
      assert.equal(spiral.statistics, statisticsBlock(out));
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-csv')]);
      assert.equal(download.suggestedFilename(), 'hpylori_g27.spiral.csv');
      const saved = join(OUT, `page_${label}.csv`);
      await download.saveAs(saved);
      assert.ok(readFileSync(saved).equals(readFileSync(nativeCsv)), 'Save CSV differs from helixgen\'s');
      const [png] = await Promise.all([page.waitForEvent('download'), page.click('#save-png')]);
      assert.equal(png.suggestedFilename(), 'hpylori_g27.spiral.png');
    });
  });
}

test('a gzipped helixgen CSV is read as the CSV itself', async () => {
  const csv = join(OUT, 'small.spiral.csv');
  piped(HELIXGEN_PATH, ['500', csv]);
  const gz = join(OUT, 'small.spiral.csv.gz');
  writeFileSync(gz, gzipSync(readFileSync(csv)));
  await page.setInputFiles('#fasta-file', csv);
  const plain = await settled();
  await page.setInputFiles('#fasta-file', gz);
  const packed = await settled();
  assert.equal(packed.error, null, `load failed: ${packed.error}`);
  assert.deepEqual([packed.kind, packed.points, packed.perStrand], [plain.kind, plain.points, plain.perStrand]);
  assert.equal(plain.error, null, `load failed: ${plain.error}`);
  assert.equal(plain.kind, 'spiral');  // the CSV's layout
});

test('refused: zstd, xz, bzip2 naming their commands; a gzip cut short or damaged; a gzip of a binary file', async () => {
  const gz = readFileSync(GZ);
  const damaged = Buffer.from(gz);
  damaged[Math.floor(gz.length / 2)] ^= 0xff;
  const binary = Buffer.from(Array.from({ length: 4000 }, (_, k) => (k * 37 + 11) & 0xff));
  binary[0] = 0x89;  // a PNG's first byte: no program reads a base from it
  const plainBinary = await refusal('blob.bin', binary);
  assert.ok(plainBinary, 'a binary file is refused');
  const cases = [
    ['x.fa.zst', Buffer.concat([Buffer.from([0x28, 0xb5, 0x2f, 0xfd]), PLAIN.subarray(0, 100)]), /zstd-compressed.*\(unzstd x\.fa\.zst\)/],
    ['x.fa.xz', Buffer.concat([Buffer.from([0xfd, 0x37, 0x7a, 0x58, 0x5a, 0]), PLAIN.subarray(0, 100)]), /xz-compressed.*\(unxz x\.fa\.xz\)/],
    ['x.fa.bz2', Buffer.concat([Buffer.from('BZh9'), PLAIN.subarray(0, 100)]), /bzip2-compressed.*\(bunzip2 x\.fa\.bz2\)/],
    ['cut.fa.gz', gz.subarray(0, Math.floor(gz.length / 2)), /gzip file is cut short/],
    ['damaged.fa.gz', damaged, /gzip file is (damaged|cut short)/],
    ['blob.bin.gz', gzipSync(binary), new RegExp(`^${plainBinary.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`)],
  ];
  for (const [name, bytes, want] of cases) {
    const error = await refusal(name, bytes);
    assert.match(error || '', want, name);
    // Nothing of the file is shown: no genome is held.
    assert.equal(await page.evaluate(() => window.viewerState.ready), false, name);
  }
  assert.deepEqual(pageErrors, []);
});
