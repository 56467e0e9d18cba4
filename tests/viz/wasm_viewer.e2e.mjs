// The page as the engine's and helixgen's host, in headless Chromium (node --test), against the
// native programs built from the same sources:
//   VIEWER_SITE  the built site (default build/viewer)
//   VELKOR_HOST_PATH  the native host (default build/host/velkor_host)
//   HELIXGEN_PATH     the native generator (default build/generator/helixgen)
//   VIZ_OUT      where screenshots and scratch files go (default: a temporary directory)
import { before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, existsSync, ftruncateSync, mkdtempSync, mkdirSync, openSync, readFileSync, rmSync, writeFileSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import { startServer } from '../../viewer/serve.mjs';
import { decodePng, pixelStats } from './png.mjs';
import { ROOT, launchChromium, VIEWPORT } from './browser.mjs';
import { hostEngine, hostFrame, pageFrameDifferences, summary } from './host_frames.mjs';
import { test } from './page_test.mjs';

const SITE = resolve(process.env.VIEWER_SITE || join(ROOT, 'build', 'viewer'));
// The record's layout as the site serves it, made by CMake from the record's declaration.
const layout = await import(pathToFileURL(join(SITE, 'velkor-wasm', 'vertex_layout.js')));
const VELKOR_HOST_PATH = process.env.VELKOR_HOST_PATH || join(ROOT, 'build', 'host', 'velkor_host');
const HELIXGEN_PATH = process.env.HELIXGEN_PATH || join(ROOT, 'build', 'generator', 'helixgen');
const LAMBDA = join(ROOT, 'data', 'lambda_phage.fasta');
const OUT = mkdtempSync(join(process.env.VIZ_OUT ? resolve(process.env.VIZ_OUT) : tmpdir(), 'wasm-viewer-'));
mkdirSync(OUT, { recursive: true });

// ---- the genomes --------------------------------------------------------------------------------

// A small genome with what loaders treat differently: lower case, N and other letters, CR LF,
// blank lines, a second header.
function syntheticFasta() {
  let s = 0x9e3779b97f4a7c15n;
  const next = () => {  // xorshift64
    s ^= (s << 13n) & 0xffffffffffffffffn; s ^= s >> 7n; s ^= (s << 17n) & 0xffffffffffffffffn;
    return Number(s & 0xffffn);
  };
  const letters = 'ACGTACGTACGTACGTacgtNRYW';
  let text = '>synthetic test genome\r\n';
  for (let line = 0; line < 90; line++) {
    let l = '';
    for (let k = 0; k < 61; k++) l += letters[next() % letters.length];
    text += l + (line % 7 === 3 ? '\n\n' : '\r\n');
    if (line === 60) text += '>second record\n';
  }
  return text;
}
const SYNTHETIC = join(OUT, 'synthetic.fasta');
writeFileSync(SYNTHETIC, syntheticFasta());

// More than the engine keeps (16,777,215 bases) in lines of 7 bases, 19.2 MB: the bases the
// engine keeps run past the worker's first read of the file (18 MiB) into its next block, whose
// edge falls inside a line. Lambda's letters, repeated.
function shortLinesFasta() {
  const bases = readFileSync(LAMBDA, 'latin1').split('\n').filter((l) => l && !l.startsWith('>')).join('');
  const lines = [];
  for (let i = 0; i < 16_800_000; i += 7) {
    const at = i % bases.length;
    lines.push(bases.length - at >= 7 ? bases.slice(at, at + 7) : (bases.slice(at) + bases).slice(0, 7));
  }
  return `>the engine's cap in short lines\n${lines.join('\n')}\n`;
}
const SHORT_LINES = join(OUT, 'short_lines.fasta');
writeFileSync(SHORT_LINES, shortLinesFasta());

// ---- the native side ----------------------------------------------------------------------------

// Standard output as UTF-8 text, as the modules' print hands it to the page.
function run(program, args) {
  return execFileSync(program, args, { cwd: OUT, encoding: 'utf8', maxBuffer: 1 << 30 });
}

// ---- the page -----------------------------------------------------------------------------------

let server, browser, page;
const pageErrors = [];

before(async () => {
  assert.ok(existsSync(join(SITE, 'velkor-wasm', 'velkor.wasm')), `no built site in ${SITE}`);
  server = await startServer({ port: 0, root: SITE });
  browser = await launchChromium();
  page = await browser.newPage({ viewport: VIEWPORT, acceptDownloads: true });
  page.on('pageerror', (e) => pageErrors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') pageErrors.push(m.text()); });
  await page.goto(`http://127.0.0.1:${server.address().port}/?test`);
  await page.waitForFunction(() => window.viewerState && window.viewerTest);
});

after(async () => {
  if (browser) await browser.close();
  if (server) await new Promise((r) => server.close(r));
  console.log(`# screenshots and scratch files in ${OUT}`);
});

async function waitLoaded(kind) {
  await page.waitForFunction(() => !window.viewerState.loading && (window.viewerState.ready || window.viewerState.error),
    null, { timeout: 120000 });
  const state = await page.evaluate(() => ({ ...window.viewerState }));
  assert.equal(state.error, null, `load failed: ${state.error}`);
  if (kind) assert.equal(state.kind, kind);
  return state;
}

async function chooseFasta(path, tab = 'engine') {
  await page.check(`#tab-${tab}`);
  await page.setInputFiles('#fasta-file', path);
  return waitLoaded(tab === 'engine' ? 'engine' : 'spiral');
}

async function dropFile(name, bytes) {
  const dt = await page.evaluateHandle(({ name, data }) => {
    const d = new DataTransfer();
    d.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
    return d;
  }, { name, data: Buffer.from(bytes).toString('base64') });
  await page.dispatchEvent('#view', 'dragenter', { dataTransfer: dt });
  await page.dispatchEvent('#view', 'drop', { dataTransfer: dt });
}

// ---- tests --------------------------------------------------------------------------------------

for (const [label, fasta] of [['lambda', LAMBDA], ['synthetic', SYNTHETIC], ['short-lined, past the first read', SHORT_LINES]]) {
  describe(`the engine in the browser is the engine: ${label} genome`, () => {
    const native = hostEngine(VELKOR_HOST_PATH, OUT, fasta);
    let engine;

    before(async () => {
      await chooseFasta(fasta, 'engine');
      engine = await page.evaluate(() => window.viewerState.engine);
    });

    test('the report and the getters equal velkor_host\'s', () => {
      assert.equal(engine.ok, true);
      assert.equal(engine.report, native.report);  // standard output, and nothing on standard error
      assert.deepEqual(engine.getters, native.getters);
    });

    test('the frames equal velkor_host\'s, float for float and byte for byte', async () => {
      const n = native.getters.points_per_frame, length = native.getters.genome_length;
      const starts = [0, Math.floor(length / 2), length - n, length - Math.floor(n / 3), length, 2 * length + 7];
      let compared = 0;
      for (const start of starts) {
        const diffs = await pageFrameDifferences(page, start, n, hostFrame(VELKOR_HOST_PATH, OUT, fasta, start), layout);
        assert.equal(diffs.length, 0, `start ${start}: ${summary(diffs)}`);
        compared += 2 * n;
      }
      console.log(`# ${label}: ${compared} vertices at starts ${starts.join(', ')}: no field differs`);
    });
  });
}

test('the test hooks are there only when the page is opened with ?test', async () => {
  const plain = await browser.newPage({ viewport: VIEWPORT });
  await plain.goto(`http://127.0.0.1:${server.address().port}/`);
  await plain.waitForFunction(() => document.querySelector('#view canvas'));
  await plain.waitForTimeout(300);
  assert.deepEqual(await plain.evaluate(() => [typeof window.viewerTest, typeof window.viewerState, typeof window.loadFile]),
    ['undefined', 'undefined', 'undefined']);
  await plain.close();
});

describe('the generator in the browser is the generator', () => {
  let state;

  before(async () => {
    state = await chooseFasta(LAMBDA, 'spiral');
  });

  test('every base of lambda by default, with helixgen\'s loader lines and statistics', async () => {
    const out = run(HELIXGEN_PATH, [LAMBDA, '48502', join(OUT, 'native_count.csv')]);
    const length = Number(out.match(/^Length: (\d+) bases$/m)[1]);
    assert.equal(state.perStrand[0], length);
    const spiral = await page.evaluate(() => window.viewerState.spiral);
    assert.equal(spiral.count, length);
    assert.ok(spiral.stdout.startsWith('Loaded genome: ') && out.includes(spiral.stdout),
      `loader lines ${JSON.stringify(spiral.stdout)}`);
    const stats = out.slice(out.lastIndexOf('\n═', out.indexOf('φ-SPIRAL STATISTICS')), out.indexOf('Exported spiral to:'));
    assert.equal(spiral.statistics, stats);
    assert.equal(await page.inputValue('#spiral-count'), String(length));
  });

  test('Save CSV writes the very CSV helixgen writes', async () => {
    const nativeCsv = join(OUT, 'native_spiral.csv');
    run(HELIXGEN_PATH, [LAMBDA, String(state.perStrand[0]), nativeCsv]);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-csv')]);
    // Named after the genome's file, its FASTA extension dropped.
    assert.equal(download.suggestedFilename(), 'lambda_phage.spiral.csv');
    const saved = join(OUT, 'page_spiral.csv');
    await download.saveAs(saved);
    const a = readFileSync(saved), b = readFileSync(nativeCsv);
    if (!a.equals(b)) {
      const la = a.toString('latin1').split('\n'), lb = b.toString('latin1').split('\n');
      const differ = [];
      for (let i = 0; i < Math.max(la.length, lb.length); i++) if (la[i] !== lb[i]) differ.push(i + 1);
      assert.fail(`${differ.length} of ${lb.length} lines differ, first ${differ.slice(0, 5).join(', ')}: ` +
        `page ${JSON.stringify(la[differ[0] - 1])}, helixgen ${JSON.stringify(lb[differ[0] - 1])}`);
    }
    console.log(`# Save CSV: ${b.length} bytes, identical to helixgen's`);
  });

  test('a count chosen on the page gives helixgen\'s CSV for that count', async () => {
    for (const count of [1000, 60000]) {
      await page.fill('#spiral-count', String(count));
      await page.click('#spiral-run');
      const st = await waitLoaded('spiral');
      const want = Math.min(count, 48502);
      assert.equal(st.perStrand[0], want);
      const nativeCsv = join(OUT, `native_${count}.csv`);
      run(HELIXGEN_PATH, [LAMBDA, String(count), nativeCsv]);
      const csv = await page.evaluate(() => window.viewerTest.spiralCsv());
      assert.ok(Buffer.from(csv, 'latin1').equals(readFileSync(nativeCsv)), `count ${count}`);
    }
  });

  test('the spiral is drawn and its points read out', async () => {
    const text = await page.evaluate(async () => {
      await new Promise((r) => { const w = () => (window.viewerState.pickReady ? r() : setTimeout(w, 20)); w(); });
      const p = window.viewerTest.screenPositionOf(100, 1);
      return { p, hit: window.viewerTest.pickAt(p.x, p.y) };
    });
    assert.ok(text.hit, 'a point is under its own screen position');
    const shot = pixelStats(decodePng(await page.locator('#view canvas').screenshot({ path: join(OUT, 'page_spiral.png') })));
    assert.ok(shot.colours > 20 && shot.differ > 0.01, JSON.stringify(shot));
  });
});

// helixgen's statistics block in its standard output.
function statisticsBlock(out) {
  return out.slice(out.lastIndexOf('\n═', out.indexOf('φ-SPIRAL STATISTICS')), out.indexOf('Exported spiral to:'));
}

describe('the generator in ranges across workers is the generator', () => {
  before(async () => {
    await chooseFasta(LAMBDA, 'spiral');
  });

  // Where the ranges begin: where the index gains a digit, single pairs at both ends, the whole
  // genome in one range, and the page's own plan.
  const cases = [
    ['eight ranges, single pairs at both ends', 48502, [1, 10, 100, 1000, 10000, 24251, 48501]],
    ['ranges cut where the index gains a digit', 1000, [9, 10, 99, 100, 999]],
    ['a count beyond the genome, in two ranges', 60000, [30000]],
    ['one range', 4000, [0]],
    ['no points: the header and helixgen\'s statistics of nothing', 0, [0]],
    ['the page\'s own plan', 48502, null],
  ];
  for (const [name, count, starts] of cases) {
    test(`${name}: Save CSV and the statistics are helixgen's, byte for byte`, async () => {
      const nativeCsv = join(OUT, `native_ranges_${count}.csv`);
      const out = run(HELIXGEN_PATH, [LAMBDA, String(count), nativeCsv]);
      const page_ = await page.evaluate(async ({ count, starts, name }) => {
        const host = await import('/js/workers/generator_host.js');
        host.setRangeStarts(starts);
        try {
          const file = document.querySelector('#fasta-file').files[0];
          const g = await host.generateSpiral(file, `ranges ${name}`, count, 5000000);
          if (!g.ok) return { failure: g.failure };
          const seen = [];
          const s = await host.spiralCsv((done, total) => seen.push([done, total]));
          return { count: g.count, workers: g.workers, statistics: g.statistics, csv: await s.blob.text(),
            last: seen[seen.length - 1], rising: seen.every((p, k) => k === 0 || p[0] >= seen[k - 1][0]) };
        } finally {
          host.setRangeStarts(null);
        }
      }, { count, starts, name });
      assert.equal(page_.failure, undefined, JSON.stringify(page_.failure));
      const n = Math.min(count, 48502);
      assert.equal(page_.count, n);
      if (starts) assert.equal(page_.workers, starts.filter((s) => s > 0 && s < n).length + 1);
      assert.equal(page_.statistics, statisticsBlock(out));
      const a = Buffer.from(page_.csv, 'latin1'), b = readFileSync(nativeCsv);
      assert.ok(a.equals(b), `${a.length} bytes, helixgen ${b.length}`);
      assert.deepEqual(page_.last, [2 * n, 2 * n], 'the progress ends at every line');
      assert.ok(page_.rising, 'the progress never goes back');
    });
  }

  test('the arrays the view draws hold helixgen\'s points, joined across the ranges', async () => {
    const nativeCsv = join(OUT, 'native_arrays.csv');
    run(HELIXGEN_PATH, [LAMBDA, '48502', nativeCsv]);
    const rows = [[], []];
    for (const line of readFileSync(nativeCsv, 'latin1').split('\n').slice(1)) {
      if (line) rows[line[0] === '1' ? 0 : 1].push(line.split(','));
    }
    const got = await page.evaluate(async () => {
      const host = await import('/js/workers/generator_host.js');
      const { GEOMETRY_RGB } = await import('/js/io/geometry_table.js');
      host.setRangeStarts([1, 10, 24251]);
      try {
        const g = await host.generateSpiral(document.querySelector('#fasta-file').files[0], 'arrays', 48502, 5000000);
        return { lut: GEOMETRY_RGB, strands: g.strands.map((s) => ({ count: s.count, min: s.min, max: s.max,
          position: Array.from(s.position), amplitude: Array.from(s.amplitude), code: Array.from(s.code),
          base: String.fromCharCode(...s.base), rgb: Array.from(s.rgb) })) };
      } finally {
        host.setRangeStarts(null);
      }
    });
    for (let k = 0; k < 2; k++) {
      const s = got.strands[k], want = rows[k];
      assert.equal(s.count, want.length);
      const low = [Infinity, Infinity, Infinity], high = [-Infinity, -Infinity, -Infinity];
      let wrong = 0;
      for (let i = 0; i < want.length; i++) {
        const f = want[i];
        for (let d = 0; d < 3; d++) {
          const v = Number(f[2 + d]);  // six decimals: the float is within 1e-6 of it
          if (Math.abs(s.position[3 * i + d] - v) > 1e-6 + 1e-6 * Math.abs(v)) wrong++;
          low[d] = Math.min(low[d], v); high[d] = Math.max(high[d], v);
        }
        const a = Number(f[6]);
        if (Math.abs(s.amplitude[i] - a) > 1e-6 * Math.abs(a)) wrong++;
        const g = Number(f[7]);
        if (s.code[i] !== g || s.base[i] !== f[8]) wrong++;
        if (s.rgb.slice(3 * i, 3 * i + 3).join() !== got.lut[g].join()) wrong++;
      }
      assert.equal(wrong, 0, `strand ${k + 1}: ${wrong} values differ`);
      for (let d = 0; d < 3; d++) {
        assert.ok(Math.abs(s.min[d] - low[d]) <= 1e-6 && Math.abs(s.max[d] - high[d]) <= 1e-6,
          `strand ${k + 1} bounds ${s.min} ${s.max}, helixgen's ${low} ${high}`);
      }
    }
  });

  test('the page\'s own plan on a genome of 300,000 bases: several workers, helixgen\'s CSV', async () => {
    const fasta = join(OUT, 'ranges300k.fasta');
    let text = '>three hundred thousand\n';
    const letters = 'ACGTACGTNRYW';
    let x = 12345;
    for (let line = 0; line < 300000 / 60; line++) {
      let l = '';
      for (let k = 0; k < 60; k++) { x = (x * 1103515245 + 12345) >>> 0; l += letters[(x >>> 16) % letters.length]; }
      text += l + '\n';
    }
    writeFileSync(fasta, text);
    await chooseFasta(fasta, 'spiral');
    const nativeCsv = join(OUT, 'native_300k.csv');
    const out = run(HELIXGEN_PATH, [fasta, '300000', nativeCsv]);
    const got = await page.evaluate(async () => {
      const host = await import('/js/workers/generator_host.js');
      const g = await host.generateSpiral(document.querySelector('#fasta-file').files[0], 'own plan', -1, 5000000);
      const s = await host.spiralCsv();
      return { workers: g.workers, count: g.count, statistics: g.statistics, csv: await s.blob.text(),
        cores: navigator.hardwareConcurrency };
    });
    assert.equal(got.count, 300000);
    assert.equal(got.workers, Math.min(8, got.cores, 5));
    assert.equal(got.statistics, statisticsBlock(out));
    assert.ok(Buffer.from(got.csv, 'latin1').equals(readFileSync(nativeCsv)), 'the CSV differs from helixgen\'s');
  });

  test('a count far beyond the genome makes only the genome\'s points', async () => {
    await chooseFasta(LAMBDA, 'spiral');
    await page.fill('#spiral-count', '50000000');
    await page.click('#spiral-run');
    const st = await waitLoaded('spiral');
    assert.equal(st.perStrand[0], 48502);
    const memory = await page.evaluate(() => window.viewerTest.memory());
    // 48,502 points take about 5 MB a strand; 50 M would take 4.8 GB.
    assert.ok(memory.generatorWasm < 256 * 2 ** 20, `the generator holds ${memory.generatorWasm} bytes`);
  });

  test('a file changed on disk since it was chosen is a read failure', async () => {
    const fasta = join(OUT, 'changing.fasta');
    writeFileSync(fasta, readFileSync(LAMBDA));
    await chooseFasta(fasta, 'engine');
    writeFileSync(fasta, '>another genome now\nACGT\n');
    const reply = await page.evaluate(async () => {
      const host = await import('/js/workers/generator_host.js');
      return host.generateSpiral(document.querySelector('#fasta-file').files[0], 'changed', -1, 5000000);
    });
    assert.equal(reply.ok, false);
    assert.equal(reply.failure.kind, 'read', JSON.stringify(reply.failure));
  });

});

// The page's helixgen at each of its limits and one past it: a file of at most 1 GiB (its
// genome's buffer doubles, and a 2 GiB one cannot be had), and at most 44,739,156 points per
// strand (its statistics take strand 1 as one block of at most 2,147,479,500 bytes).
describe('the page\'s helixgen at its limits and just past them', () => {
  const FILE_LIMIT = 2 ** 30, POINT_LIMIT = 44_739_156;
  const fileMessage = (gb) => `the file is ${gb} GB; the page's helixgen reads FASTA files of at most ` +
    '1,073,741,824 bytes (1 GiB), as its genome\'s buffer, which doubles while it reads, cannot grow to 2 GiB ' +
    'in WebAssembly; run helixgen itself on this file (the engine tab reads it)';
  const pointsMessage = (n) => `${n.toLocaleString('en-US')} points per strand are more than the page's helixgen ` +
    'makes: at most 44,739,156, as its statistics hold strand 1\'s points in one block of at most ' +
    '2,147,479,500 bytes; ask for fewer, or run helixgen itself for this many';

  // A file of size bytes: a header, then bases to its end (full), or ten bases and a hole the
  // file system does not store.
  function fastaOfSize(size, full) {
    const path = join(OUT, 'limit.fasta');
    const fd = openSync(path, 'w');
    writeSync(fd, full ? '>full\n' : '>sparse\nACGTACGTAC\n');
    if (full) {
      const block = Buffer.from('ACGT'.repeat(1 << 22));
      for (let left = size - 6; left > 0; left -= block.length) writeSync(fd, block, 0, Math.min(left, block.length));
    }
    ftruncateSync(fd, size);
    closeSync(fd);
    return path;
  }

  // [name, size, full, bases read or the message]
  const files = [
    ['a file of exactly 1 GiB of bases is read whole', FILE_LIMIT, true, FILE_LIMIT - 6],
    ['a sparse file of exactly 1 GiB is read', FILE_LIMIT, false, 10],
    ['a file one byte past 1 GiB gets the message', FILE_LIMIT + 1, false, fileMessage('1.07')],
    ['a file of 2^31 - 1 bytes gets the message', 2 ** 31 - 1, false, fileMessage('2.15')],
  ];
  for (const [name, size, full, want] of files) {
    test(name, async () => {
      const path = fastaOfSize(size, full);
      try {
        await page.check('#tab-spiral');
        await page.setInputFiles('#fasta-file', []);
        await page.setInputFiles('#fasta-file', path);
        await page.waitForFunction(() => !window.viewerState.loading && (window.viewerState.ready || window.viewerState.error),
          null, { timeout: 300000 });
        const got = await page.evaluate(() => ({ error: window.viewerState.error,
          length: window.viewerState.spiral && window.viewerState.spiral.length,
          points: window.viewerState.perStrand && window.viewerState.perStrand[0] }));
        if (typeof want === 'string') assert.equal(got.error, want);
        // Every base up to the engine's cap is drawn unless a count is asked for.
        else assert.deepEqual(got, { error: null, length: want, points: Math.min(want, 16_777_215) });
      } finally {
        rmSync(path, { force: true });
      }
    });
  }

  // The statistics of n points, asked of a generator worker of the page's own.
  const counts = [
    ['the statistics of exactly 44,739,156 points are printed', POINT_LIMIT, null],
    ['one point more gets the message, and no size wraps', POINT_LIMIT + 1, pointsMessage(POINT_LIMIT + 1)],
    ['a count whose points would wrap 32 bits gets the message', 89_478_486, pointsMessage(89_478_486)],
  ];
  for (const [name, n, message] of counts) {
    test(name, async () => {
      const reply = await page.evaluate(async ({ n, limit }) => {
        const { workerClient } = await import('/js/workers/worker_client.js');
        const w = workerClient(new URL('/js/workers/generator_worker.js', location.href));
        try {
          await w.request({ op: 'init' });
          // Past the limit the arrays stand in by their lengths alone: such a count is refused
          // before any is read. At it they are handed over, as the page's host does, not copied:
          // two copies of 400 MB are more than a loaded test machine may have to spare.
          const past = n > limit;
          const amplitudes = past ? [{ length: n }] : [new Float64Array(n).fill(1.5)];
          const codes = past ? [null] : [new Uint8Array(n)];
          const r = await w.request({ op: 'statistics', amplitudes, codes },
            past ? [] : [amplitudes[0].buffer, codes[0].buffer]);
          return { ok: r.ok, failure: r.failure, head: r.statistics && r.statistics.slice(0, 400) };
        } finally {
          w.terminate();
        }
      }, { n, limit: POINT_LIMIT });
      if (message) {
        assert.deepEqual([reply.ok, reply.failure], [false, { kind: 'too_many', message }]);
      } else {
        assert.equal(reply.ok, true, JSON.stringify(reply.failure));
        assert.match(reply.head, /φ-SPIRAL STATISTICS/);
        assert.match(reply.head, /^Total points: 44739156 \(per strand\)\nAmplitude range: 1\.500000e\+00 to 1\.500000e\+00\nMean amplitude: 1\.500000e\+00$/m);
      }
    });
  }

  test('a genome one point past the limit gets the message before any point is made', async () => {
    const path = join(OUT, 'past_points.fasta');
    const fd = openSync(path, 'w');
    writeSync(fd, '>one point past the limit\n');
    const line = Buffer.from('ACGT'.repeat(1 << 18));  // 2^20 bases
    let left = POINT_LIMIT + 1;
    while (left > 0) { const k = Math.min(left, line.length); writeSync(fd, line, 0, k); left -= k; }
    writeSync(fd, '\n');
    closeSync(fd);
    try {
      await page.check('#tab-engine');
      await page.setInputFiles('#fasta-file', path);
      await waitLoaded('engine');
      const reply = await page.evaluate(async () => {
        const host = await import('/js/workers/generator_host.js');
        return host.generateSpiral(document.querySelector('#fasta-file').files[0], 'past the points', -1, 50_000_000);
      });
      assert.deepEqual([reply.ok, reply.failure, reply.length], [false, { kind: 'too_many', message: pointsMessage(POINT_LIMIT + 1) }, POINT_LIMIT + 1]);
    } finally {
      rmSync(path, { force: true });
    }
  });
});

describe('a FASTA file with text before its first header', () => {
  const fasta = join(OUT, 'preamble.fasta');
  const bytes = Buffer.concat([Buffer.from('\n;made by a tool\n\n'), readFileSync(LAMBDA)]);
  writeFileSync(fasta, bytes);
  const again = join(OUT, 'preamble_again.fasta');  // chosen anew: the same file again is no change
  writeFileSync(again, bytes);

  test('the engine tab reads it as velkor_host does', async () => {
    const state = await chooseFasta(fasta, 'engine');
    const engine = await page.evaluate(() => window.viewerState.engine);
    assert.deepEqual(engine.getters, hostEngine(VELKOR_HOST_PATH, OUT, fasta).getters);
    assert.equal(state.perStrand[0], 351);
  });

  test('the spiral tab reads it as helixgen does', async () => {
    const state = await chooseFasta(again, 'spiral');  // a new genome takes every base
    const out = run(HELIXGEN_PATH, [again, '100000', join(OUT, 'preamble.csv')]);
    assert.equal(state.perStrand[0], Number(out.match(/^Length: (\d+) bases$/m)[1]));
  });
});

describe('a file of 2.5 GB, read where it lies', () => {
  const big = join(OUT, 'big.fasta');
  const size = 2.5e9;
  before(() => {
    // The engine's 16,777,215 bases, then a hole up to 2.5 GB that the file system does not store.
    const fd = openSync(big, 'w');
    writeSync(fd, '>big genome\n');
    const line = Buffer.from('ACGT'.repeat(1024 * 256));
    for (let k = 0; k < 17; k++) writeSync(fd, line);
    ftruncateSync(fd, size);
    closeSync(fd);
  });
  after(() => rmSync(big, { force: true }));

  test('the engine reads it up to its capacity', async () => {
    const state = await chooseFasta(big, 'engine');
    const engine = await page.evaluate(() => window.viewerState.engine);
    assert.equal(engine.getters.genome_length, 16777215);
    assert.ok(state.perStrand[0] > 0);
  });

  test('the spiral tab says how large a file its generator holds', async () => {
    await page.check('#tab-spiral');
    await page.setInputFiles('#fasta-file', big);
    await page.waitForFunction(() => !window.viewerState.loading && window.viewerState.error, null, { timeout: 120000 });
    const error = await page.evaluate(() => window.viewerState.error);
    assert.match(error, /^the file is 2\.50 GB; the page's helixgen reads FASTA files of at most 1,073,741,824 bytes \(1 GiB\)/);
  });
});

describe('playing the frames of a dropped genome', () => {
  before(async () => {
    await page.check('#tab-engine');
    await dropFile('lambda_phage.fasta', readFileSync(LAMBDA));
    await waitLoaded('engine');
  });

  test('the drawn start advances while playing and the slider follows', async () => {
    await page.fill('#speed', '5000');
    await page.click('#play');
    const reading = () => page.evaluate(() => new Promise((r) => setTimeout(() =>
      r({ start: window.viewerState.drawnStart, z: window.viewerTest.cameraZ() }), 400)));
    const first = await reading(), second = await reading();
    await page.click('#play');  // pause
    assert.ok(second.start > first.start, `start ${first.start}, then ${second.start}`);
    // Frames rise by 8 per frame's worth of bases; the camera rises with them.
    assert.ok(second.z > first.z, `camera z ${first.z}, then ${second.z}`);
    const shown = await page.textContent('#start-shown');
    const paused = await page.evaluate(() => window.viewerState.drawnStart);
    assert.match(shown, new RegExp(`start ${paused.toLocaleString('en-US')} of 48,502`));
    assert.equal(Number(await page.inputValue('#position')), paused);
  });

  test('a step moves one frame on', async () => {
    const before = await page.evaluate(() => window.viewerState.drawnStart);
    await page.click('#step');
    await page.waitForFunction((b) => window.viewerState.drawnStart !== b, before);
    const after = await page.evaluate(() => window.viewerState.drawnStart);
    assert.equal(after, (before + 351) % 48502);
  });

  test('hovering a vertex reads out its position, base, tetramer, dimension and transition row', async () => {
    const box = await page.locator('#view canvas').boundingBox();
    const pts = await page.evaluate(() => window.viewerTest.screenPositions(1));
    const start = await page.evaluate(() => window.viewerState.drawnStart);
    let text = '', k = -1;
    for (let j = 0; j < pts.length / 2 && !text; j += 7) {
      const x = pts[2 * j], y = pts[2 * j + 1];
      if (x < box.x + 10 || y < box.y + 10 || x > box.x + box.width - 10 || y > box.y + box.height - 10) continue;
      await page.mouse.move(x + 30, y + 30);
      await page.mouse.move(x, y);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      text = await page.evaluate(() => window.viewerTest.readout());
      k = j;
    }
    assert.ok(text, 'some vertex reads out');
    assert.match(text, /^tetramer\s+[ACGT]{4} \(\d+\)$/m);
    assert.match(text, /^base\s+[A-Z]$/m);
    assert.match(text, /^dimension\s+[1-8]$/m);
    assert.match(text, /^next A C G T\s+(\d\.\d{3} ){3}\d\.\d{3}$/m);
    const pos = Number(text.match(/^position\s+([\d,]+)/m)[1].replace(/,/g, ''));
    assert.ok(Math.abs(pos - (start + k)) <= 10, `position ${pos} near vertex ${k} of start ${start}`);
  });

  test('the picture is not blank', async () => {
    const shot = pixelStats(decodePng(await page.locator('#view canvas').screenshot({ path: join(OUT, 'page_frames.png') })));
    assert.ok(shot.colours > 20, `${shot.colours} colours`);
    assert.ok(shot.differ > 0.002, `${(shot.differ * 100).toFixed(2)}% of pixels drawn`);
  });
});

describe('wrong input gets a message on the page', () => {
  const lambda = readFileSync(LAMBDA);
  const cases = [
    ['a compressed file the page does not open', 'lambda.fasta.xz',
      Buffer.concat([Buffer.from([0xfd, 0x37, 0x7a, 0x58, 0x5a, 0]), lambda]), /xz-compressed, which the page does not open; decompress it first \(unxz lambda\.fasta\.xz\)/],
    ['a protein FASTA', 'protein.fasta', Buffer.from('>sp|P69905|HBA_HUMAN\nMVLSPADKTNVKAAWGKVGAHAGEYGAEALERMFLSFPTTKTYFPHFDLSHGSAQVKGHGKKVADALTNAVAHVDDMPNALSALSDLHAHKL\n'), /protein FASTA/],
    ['an empty file', 'empty.fasta', Buffer.alloc(0), /the file is empty/],
    ['a FASTA file with no bases', 'nobases.fasta', Buffer.from('>only a header\n12345 67890\n'), /no bases/],
  ];
  for (const [name, file, bytes, pattern] of cases) {
    test(name, async () => {
      await dropFile(file, bytes);
      await page.waitForFunction(() => !window.viewerState.loading);
      const state = await page.evaluate(() => ({ ...window.viewerState }));
      assert.equal(state.ready, false);
      assert.match(state.error || '', pattern);
      assert.match(await page.textContent('#status'), pattern);
      assert.equal(await page.getAttribute('#status', 'class'), 'error');
    });
  }

  test('and the next genome still plays', async () => {
    await dropFile('lambda_phage.fasta', lambda);
    const state = await waitLoaded('engine');
    assert.equal(state.perStrand[0], 351);
    assert.deepEqual(pageErrors, []);
  });
});

describe('a big CSV loads in a worker', () => {
  test('the page handles input while it loads', async () => {
    const csv = join(OUT, 'lambda_for_big.csv');
    run(HELIXGEN_PATH, [LAMBDA, '48502', csv]);
    const text = readFileSync(csv, 'latin1');
    const cut = text.indexOf('\n') + 1;
    const copies = 26;  // about 200 MB: long enough to be caught in the middle
    await page.evaluate(async ({ header, body, copies }) => {
      const blob = new Blob([header, ...new Array(copies).fill(body)], { type: 'text/csv' });
      window.keysSeen = [];
      document.addEventListener('keydown', () => window.keysSeen.push(
        { loading: window.viewerState.loading, progress: window.viewerState.progress }));
      window.bigLoad = window.loadFile(new File([blob], 'big.csv')).then((s) => ({ ...s }));
      await new Promise((r) => { const w = () => (window.viewerState.progress > 0 ? r() : setTimeout(w, 5)); w(); });
    }, { header: text.slice(0, cut), body: text.slice(cut), copies });
    await page.keyboard.press('Shift');
    const keys = await page.evaluate(() => window.keysSeen);
    const state = await page.evaluate(() => window.bigLoad);
    await page.evaluate(() => { window.bigLoad = null; });  // lets the browser drop the 200 MB blob
    assert.equal(state.error, null);
    assert.equal(state.perStrand[0], copies * 48502);
    assert.equal(keys.length, 1);
    assert.ok(keys[0].loading && keys[0].progress < 1, `key handled at ${JSON.stringify(keys[0])}`);
  });

  test('a bad line deep inside is reported with its own line number', async () => {
    const text = readFileSync(join(OUT, 'lambda_for_big.csv'), 'latin1');
    const cut = text.indexOf('\n') + 1;
    const perCopy = 2 * 48502;
    // About 110 MB: big enough to be cut among workers, and no more, since the browser holds
    // the whole blob in memory and under memory pressure may fail to read a bigger one.
    const state = await page.evaluate(({ header, body }) => {
      const parts = [header, ...new Array(11).fill(body), '3,0,0,0,0,0,0,0,A,Point\n', ...new Array(4).fill(body)];
      return window.loadFile(new File(parts, 'bad_big.csv')).then((s) => ({ ...s }));
    }, { header: text.slice(0, cut), body: text.slice(cut) });
    assert.equal(state.ready, false);
    assert.equal(state.error, `line ${1 + 11 * perCopy + 1}: strand: expected 1 or 2`);
  });
});
