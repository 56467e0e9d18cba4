// Measures the page in headless Chromium (software WebGL); run through run_viewer_bench.sh.
//
// Every time of a picture counts to pixels: from the moment the file is handed to the page (or the
// pointer moves) until a screenshot of the canvas shows the picture. Screenshots are taken one
// after the other of the middle of the canvas; a picture shows when more than SHOWN of that area
// differs from the background (a load) or from the screenshot before the move (a drag or a zoom).
// A screenshot itself takes 40 to 80 ms with the view at rest (more while parts are being drawn),
// so each figure is an upper bound by that much; the table gives it.
import { statSync } from 'node:fs';
import { resolve } from 'node:path';

import { startServer } from '../viewer/serve.mjs';
import { launchChromium, VIEWPORT } from '../tests/viz/browser.mjs';
import { decodePng } from '../tests/viz/png.mjs';

const { GENOME, CAP_GENOME, CSV, LAMBDA, VIEWER_SITE, NATIVE_INIT_MS } = process.env;
const RUNS = Number(process.env.RUNS || 9);
const SHOWN = 0.02;       // share of the middle area that differs when a picture shows
const MOVES = 7;          // drag steps and wheel steps measured per set
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
const mb = (b) => `${(b / 2 ** 20).toFixed(0)} MiB`;
const secs = (ms) => `${(ms / 1000).toFixed(2)} s`;

const server = await startServer({ port: 0, root: resolve(VIEWER_SITE) });
const url = `http://127.0.0.1:${server.address().port}/?test`;
const browser = await launchChromium(['--enable-precise-memory-info', '--js-flags=--expose-gc']);
const rows = [];

async function freshPage() {
  const page = await browser.newPage({ viewport: VIEWPORT });
  await page.goto(url);
  await page.waitForFunction(() => window.viewerTest);
  await page.waitForTimeout(3000);  // both modules start and warm up while the page waits
  return page;
}

const loaded = (page) => page.waitForFunction(() => !window.viewerState.loading && (window.viewerState.ready || window.viewerState.error), null, { timeout: 300000 })
  .then(() => page.evaluate(() => {
    // What the figures read: the spiral kept in the state holds its points, too many to hand over.
    const { error, kind, perStrand, engine, spiral } = window.viewerState;
    return { error, kind, perStrand, engine: engine && { initMs: engine.initMs, readMs: engine.readMs, getters: engine.getters },
      spiral: spiral && { generateMs: spiral.generateMs } };
  }));

// The middle of the canvas: a third of its width and height.
async function middle(page) {
  const b = await page.locator('#view canvas').boundingBox();
  return { x: b.x + b.width / 3, y: b.y + b.height / 3, width: b.width / 3, height: b.height / 3 };
}

// A screenshot straight from the compositor over CDP: Playwright's own waits for fonts and
// hides the caret first, which adds tens of milliseconds to each.
const cdps = new WeakMap();
async function shot(page, clip) {
  if (!cdps.has(page)) cdps.set(page, await page.context().newCDPSession(page));
  const { data } = await cdps.get(page).send('Page.captureScreenshot',
    { format: 'png', clip: { ...clip, scale: 1 }, optimizeForSpeed: true });
  return decodePng(Buffer.from(data, 'base64'));
}

// Share of pixels of a that differ from b (an image) or from the colour b ([r, g, b]).
function differ(a, b) {
  const c = a.channels;
  let n = 0;
  for (let i = 0, o = 0; i < a.width * a.height; i++, o += c) {
    const r = Array.isArray(b) ? b : [b.data[o], b.data[o + 1], b.data[o + 2]];
    if (Math.abs(a.data[o] - r[0]) + Math.abs(a.data[o + 1] - r[1]) + Math.abs(a.data[o + 2] - r[2]) > 24) n++;
  }
  return n / (a.width * a.height);
}

// Milliseconds from t0 until a screenshot satisfies shows(image).
async function untilShown(page, clip, t0, shows, timeoutMs = 300000) {
  for (;;) {
    const img = await shot(page, clip);
    const t = performance.now() - t0;
    if (shows(img)) return t;
    if (t > timeoutMs) throw new Error('the picture never showed');
  }
}

const BACKGROUND = [0x10, 0x14, 0x18];

// A file handed to a fresh page until its picture shows; input '#fasta-file' or '#file'.
async function toPixels(input, path, tab) {
  const page = await freshPage();
  if (tab) await page.check(`#tab-${tab}`);
  const clip = await middle(page);
  const t0 = performance.now();
  await page.setInputFiles(input, path);
  const ms = await untilShown(page, clip, t0, (img) => differ(img, BACKGROUND) > SHOWN);
  const st = await loaded(page);
  if (st.error) throw new Error(st.error);
  return { page, ms, state: st };
}

async function waitComplete(page) {
  await page.waitForFunction(() => window.viewerTest.drawProgress().complete && window.viewerState.pickReady, null, { timeout: 300000 });
}

// Each of MOVES drag steps (or wheel steps) until its picture shows: from rest (the whole set
// drawn) and right after the step before (its rest still being drawn).
async function interaction(page, what) {
  const clip = await middle(page);
  const box = await page.locator('#view canvas').boundingBox();
  const cx = box.x + box.width / 2, cy = box.y + box.height / 2;
  const result = {};
  for (const mode of ['rest', 'busy']) {
    const times = [];
    await waitComplete(page);
    if (what === 'drag') { await page.mouse.move(cx, cy); await page.mouse.down(); }
    for (let k = 0; k < MOVES; k++) {
      // Released, the rest of the set is drawn: from rest waits for all of it, busy moves at once.
      if (what === 'drag') await page.mouse.up();
      if (mode === 'rest') await waitComplete(page);
      else await page.waitForTimeout(100);
      if (what === 'drag') await page.mouse.down();
      const before = await shot(page, clip);
      const t0 = performance.now();
      if (what === 'drag') await page.mouse.move(cx + 25 * (k + 1), cy + 6 * (k + 1));
      else await page.mouse.wheel(0, k % 2 ? 200 : -200);
      times.push(await untilShown(page, clip, t0, (img) => differ(img, before) > SHOWN, 60000));
    }
    if (what === 'drag') await page.mouse.up();
    result[mode] = median(times);
  }
  // How long the whole set takes to be drawn after a move, by the page's own count of parts.
  const t0 = await page.evaluate(() => performance.now());
  await page.mouse.wheel(0, -100);
  await waitComplete(page);
  result.wholeMs = (await page.evaluate(() => performance.now())) - t0;
  return result;
}

try {
  // init_engine and frames.
  {
    const page = await freshPage();
    const inits = [];
    const computes = [];  // init_engine without the wait for the file's blocks from the browser
    let ppf = 0;
    for (let r = 0; r < RUNS; r++) {
      await page.setInputFiles('#fasta-file', []);
      await page.setInputFiles('#fasta-file', GENOME);
      const st = await loaded(page);
      if (st.error) throw new Error(st.error);
      inits.push(st.engine.initMs);
      computes.push(st.engine.initMs - st.engine.readMs);
      ppf = st.engine.getters.points_per_frame;
    }
    const frames = [];
    for (let r = 0; r < RUNS; r++) {
      const t = await page.evaluate(() => window.viewerTest.timeFrames(12345, 500));
      frames.push(t.ms / 500);
    }
    await page.close();
    rows.push(['init_engine, 4.6 Mb genome, in the worker (wasm) against native in process',
      `${median(inits).toFixed(1)} ms / ${NATIVE_INIT_MS} ms = ${(median(inits) / Number(NATIVE_INIT_MS)).toFixed(2)}`, '≤ 1.5']);
    rows.push(['the same without the wait for the file\'s blocks from the browser (FileReaderSync)',
      `${median(computes).toFixed(1)} ms / ${NATIVE_INIT_MS} ms = ${(median(computes) / Number(NATIVE_INIT_MS)).toFixed(2)}`, 'stated']);
    rows.push([`one ${ppf}-vertex frame in wasm (get_frame_data, mean of 500)`, `${median(frames).toFixed(3)} ms`, '≤ 2 ms']);
  }

  // The same genome chosen on a fresh page, until a screenshot shows the engine's panel with its
  // report (opened beforehand), which the page shows in one go once init_engine has answered: the
  // wait for the file's blocks, init_engine and the reply's way to the page all count.
  {
    const times = [];
    for (let r = 0; r < Math.min(RUNS, 5); r++) {
      const page = await freshPage();
      await page.check('#tab-engine');
      const b = await page.evaluate(() => {
        const panel = document.querySelector('#engine-panel');
        document.querySelector('#engine-report').closest('details').open = true;
        panel.hidden = false;
        const r = panel.getBoundingClientRect();
        panel.hidden = true;
        return { x: r.x, y: r.y, width: r.width, height: r.height };
      });
      const clip = { x: b.x, y: b.y, width: Math.max(200, b.width), height: Math.max(200, b.height) };
      const before = await shot(page, clip);
      const t0 = performance.now();
      await page.setInputFiles('#fasta-file', GENOME);
      times.push(await untilShown(page, clip, t0, (img) => differ(img, before) > SHOWN, 60000));
      await page.close();
    }
    rows.push(['4.6 Mb FASTA chosen to the engine\'s report on screen, against init_engine native in process',
      `${median(times).toFixed(1)} ms / ${NATIVE_INIT_MS} ms = ${(median(times) / Number(NATIVE_INIT_MS)).toFixed(2)} (runs: ${times.map((t) => t.toFixed(0)).join(', ')})`, '≤ 1.5']);
  }

  const runs = Math.min(RUNS, 3);
  const firsts = async (label, input, path, tab, goal, keep) => {
    const times = [];
    let last = null;
    for (let r = 0; r < runs; r++) {
      // One page at a time: two spirals of the engine's cap would hold twice the memory.
      if (last && last.page !== keep) await last.page.close();
      const res = await toPixels(input, path, tab);
      times.push(res.ms);
      last = res;
    }
    rows.push([label(last.state), secs(median(times)) + ` (runs: ${times.map((t) => (t / 1000).toFixed(2)).join(', ')})`, goal]);
    return last;
  };

  // Lambda on both tabs, then its drag and zoom.
  const fmt = (n) => n.toLocaleString('en-US');
  const lambdaEngine = await firsts(() => 'lambda FASTA to the first picture of its engine frames', '#fasta-file', LAMBDA, 'engine', '≤ 1 s');
  await lambdaEngine.page.close();
  const lambda = await firsts((st) => `lambda FASTA to the first picture of its helixgen spiral (${fmt(st.perStrand[0])} points per strand, lines on)`,
    '#fasta-file', LAMBDA, 'spiral', '≤ 1 s');
  for (const what of ['drag', 'zoom']) {
    const r = await interaction(lambda.page, what);
    rows.push([`lambda spiral: a ${what} step to its new picture, from rest / while the rest is drawn`, `${r.rest.toFixed(0)} ms / ${r.busy.toFixed(0)} ms`, '≤ 0.2 s']);
  }
  {
    await waitComplete(lambda.page);
    const clip = await middle(lambda.page);
    const times = [];
    for (let k = 0; k < 9; k++) { const t0 = performance.now(); await shot(lambda.page, clip); times.push(performance.now() - t0); }
    rows.push(['one screenshot of the view at rest (the resolution of the figures above and below)', `${median(times).toFixed(0)} ms`, 'stated']);
  }
  await lambda.page.close();

  // The 4.6 Mb FASTA to its spiral, then drag and zoom of 4.6 M points a strand.
  const big = await firsts((st) => `4.6 Mb FASTA to the first picture of its helixgen spiral (${fmt(st.perStrand[0])} points per strand; generation ${(st.spiral.generateMs / 1000).toFixed(2)} s of it)`,
    '#fasta-file', GENOME, 'spiral', '≤ 5 s');
  for (const what of ['drag', 'zoom']) {
    const r = await interaction(big.page, what);
    rows.push([`4.6 M-point spiral: a ${what} step to its new picture, from rest / while the rest is drawn`, `${r.rest.toFixed(0)} ms / ${r.busy.toFixed(0)} ms`, '≤ 0.2 s']);
    if (what === 'zoom') rows.push(['4.6 M-point spiral: the whole set drawn after a move (the page\'s count of parts, not pixels)', secs(r.wholeMs), 'stated']);
  }
  const mem = await big.page.evaluate(async () => { if (window.gc) window.gc(); return window.viewerTest.memory(); });
  rows.push(['page memory with that spiral: generator wasm + engine wasm + WebGL buffers + page JS heap',
    `${mb(mem.generatorWasm)} + ${mb(mem.engineWasm)} + ${mb(mem.gpuBuffers)} + ${mb(mem.jsHeap)}`, 'stated']);
  await big.page.close();

  // The engine's cap, every base drawn: first picture, drag, hover and go to base on the whole set.
  {
    const cap = await firsts((st) => `16.8 Mb FASTA to the first picture of its helixgen spiral, every base (${fmt(st.perStrand[0])} points per strand; generation ${(st.spiral.generateMs / 1000).toFixed(2)} s of it)`,
      '#fasta-file', CAP_GENOME, 'spiral', '≤ 8 s');
    const r = await interaction(cap.page, 'drag');
    rows.push([`16.7 M-point spiral: a drag step to its new picture, from rest / while the rest is drawn`, `${r.rest.toFixed(0)} ms / ${r.busy.toFixed(0)} ms`, '≤ 0.2 s']);
    await waitComplete(cap.page);
    const box = await cap.page.locator('#view canvas').boundingBox();
    const hovers = [];
    for (let k = 0; k < 9; k++) {
      hovers.push(await cap.page.evaluate(([x, y]) => {
        const t0 = performance.now();
        window.viewerTest.pickAt(x, y);
        return performance.now() - t0;
      }, [box.x + box.width * (0.3 + 0.05 * k), box.y + box.height / 2]));
    }
    const last = cap.state.perStrand[0] - 1;
    const clip = await middle(cap.page);
    const before = await shot(cap.page, clip);
    const t0 = performance.now();
    const went = await cap.page.evaluate((p) => window.viewerTest.goto(p), last);
    const gotoMs = await untilShown(cap.page, clip, t0, (img) => differ(img, before) > SHOWN, 60000);
    rows.push([`16.7 M-point spiral: hover's search of every point (median of 9) / go to the last base ${fmt(last)} to its new picture`,
      `${median(hovers).toFixed(1)} ms / ${went === false ? 'refused' : `${gotoMs.toFixed(0)} ms`}`, 'whole set']);
    const m = await cap.page.evaluate(async () => { if (window.gc) window.gc(); return window.viewerTest.memory(); });
    const total = m.generatorWasm + m.engineWasm + m.gpuBuffers + m.jsHeap;
    rows.push(['page memory with the 16.7 M-point spiral: generator wasm + engine wasm + WebGL buffers + page JS heap (per point of a strand)',
      `${mb(m.generatorWasm)} + ${mb(m.engineWasm)} + ${mb(m.gpuBuffers)} + ${mb(m.jsHeap)} = ${mb(total)} (${(total / cap.state.perStrand[0]).toFixed(0)} bytes)`, 'stated']);
    await cap.page.close();
  }

  // The CSV of the same spiral.
  const csv = await firsts((st) => `${(statSync(CSV).size / 1e6).toFixed(0)} MB CSV (${fmt(st.perStrand[0])} points per strand) to its first picture`,
    '#file', CSV, null, '≤ 5 s');
  await csv.page.close();
} finally {
  await browser.close();
  server.close();
}
console.log('| target | measured | goal |\n|---|---|---|');
for (const r of rows) console.log(`| ${r.join(' | ')} |`);
