// Measures the page in headless Chromium (software WebGL); run through run_viewer_bench.sh.
import { statSync } from 'node:fs';
import { resolve } from 'node:path';

import { startServer } from '../viewer/serve.mjs';
import { launchChromium, VIEWPORT } from '../tests/viz/browser.mjs';

const { GENOME, CSV, VIEWER_SITE, NATIVE_INIT_MS } = process.env;
const RUNS = Number(process.env.RUNS || 9);
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
const mb = (b) => `${(b / 2 ** 20).toFixed(0)} MiB`;

const server = await startServer({ port: 0, root: resolve(VIEWER_SITE) });
const url = `http://127.0.0.1:${server.address().port}/?test`;
const browser = await launchChromium(['--enable-precise-memory-info', '--js-flags=--expose-gc']);
const rows = [];
try {
  const page = await browser.newPage({ viewport: VIEWPORT });
  await page.goto(url);
  await page.waitForFunction(() => window.viewerTest);
  const loaded = () => page.waitForFunction(() => !window.viewerState.loading && (window.viewerState.ready || window.viewerState.error), null, { timeout: 300000 })
    .then(() => page.evaluate(() => ({ ...window.viewerState })));

  // init_engine and frames.
  const inits = [];
  let ppf = 0;
  for (let r = 0; r < RUNS; r++) {
    await page.setInputFiles('#fasta-file', []);
    await page.setInputFiles('#fasta-file', GENOME);
    const st = await loaded();
    if (st.error) throw new Error(st.error);
    inits.push(st.engine.initMs);
    ppf = st.engine.getters.points_per_frame;
  }
  const frames = [];
  for (let r = 0; r < RUNS; r++) {
    const t = await page.evaluate(() => window.viewerTest.timeFrames(12345, 500));
    frames.push(t.ms / 500);
  }
  rows.push(['init_engine, 4.6 Mb genome, in the worker (wasm) against native in process',
    `${median(inits).toFixed(1)} ms / ${NATIVE_INIT_MS} ms = ${(median(inits) / Number(NATIVE_INIT_MS)).toFixed(2)}`, '≤ 2']);
  rows.push([`one ${ppf}-vertex frame in wasm (get_frame_data, mean of 500)`, `${median(frames).toFixed(3)} ms`, '≤ 2 ms']);

  // The dropped FASTA to the first picture of its spiral, every base.
  await page.check('#tab-spiral');
  await loaded();
  const spiral = [];
  let spiralState = null;
  for (let r = 0; r < Math.min(RUNS, 3); r++) {
    await page.setInputFiles('#fasta-file', []);
    await page.setInputFiles('#fasta-file', GENOME);
    spiralState = await loaded();
    if (spiralState.error) throw new Error(spiralState.error);
    spiral.push(spiralState.spiral.firstDrawMs);
  }
  rows.push([`4.6 Mb FASTA to the first picture of its helixgen spiral (${spiralState.perStrand[0].toLocaleString('en-US')} points per strand; generation ${(spiralState.spiral.generateMs / 1000).toFixed(2)} s of it)`,
    `${(median(spiral) / 1000).toFixed(2)} s`, '≤ 5 s']);
  // Memory in a page that has loaded that genome once, after a collection.
  const fresh = await browser.newPage({ viewport: VIEWPORT });
  await fresh.goto(url);
  await fresh.waitForFunction(() => window.viewerTest);
  await fresh.check('#tab-spiral');
  await fresh.setInputFiles('#fasta-file', GENOME);
  await fresh.waitForFunction(() => !window.viewerState.loading && window.viewerState.pickReady, null, { timeout: 300000 });
  const mem = await fresh.evaluate(async () => { if (window.gc) window.gc(); return window.viewerTest.memory(); });
  await fresh.close();
  rows.push(['page memory with that spiral: generator wasm + engine wasm + WebGL buffers + page JS heap',
    `${mb(mem.generatorWasm)} + ${mb(mem.engineWasm)} + ${mb(mem.gpuBuffers)} + ${mb(mem.jsHeap)}`, 'stated']);

  // The CSV of the same spiral.
  const csv = [];
  let csvState = null;
  for (let r = 0; r < Math.min(RUNS, 3); r++) {
    const fresh = await browser.newPage({ viewport: VIEWPORT });
    await fresh.goto(url);
    await fresh.waitForFunction(() => window.viewerTest);
    await fresh.setInputFiles('#file', CSV);
    await fresh.waitForFunction(() => !window.viewerState.loading && (window.viewerState.ready || window.viewerState.error), null, { timeout: 300000 });
    csvState = await fresh.evaluate(() => ({ ...window.viewerState }));
    if (csvState.error) throw new Error(csvState.error);
    csv.push(csvState.firstDrawMs);
    await fresh.close();
  }
  rows.push([`${(statSync(CSV).size / 1e6).toFixed(0)} MB CSV (${csvState.perStrand[0].toLocaleString('en-US')} points per strand) to its first picture`,
    `${(median(csv) / 1000).toFixed(2)} s`, '≤ 4 s']);
} finally {
  await browser.close();
  server.close();
}
console.log('| target | measured | goal |\n|---|---|---|');
for (const r of rows) console.log(`| ${r.join(' | ')} |`);
