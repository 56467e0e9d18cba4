// What the page benches share (viewer_bench.mjs, annotation_bench.mjs): the built site served and
// opened in headless Chromium, and every time of a picture counted to pixels: from the moment the
// file is handed to the page (or the pointer moves) until a screenshot of the canvas shows the
// picture. Screenshots are taken one after the other of the middle of the canvas; a picture shows
// when more than SHOWN of that area differs from the background (a load) or from the screenshot
// before the move (a drag or a zoom).
import { resolve } from 'node:path';

import { startServer } from '../viewer/serve.mjs';
import { launchChromium, VIEWPORT } from '../tests/viz/browser.mjs';
import { decodePng } from '../tests/viz/png.mjs';

export const SHOWN = 0.02;       // share of the middle area that differs when a picture shows
export const MOVES = 7;          // drag steps and wheel steps measured per set
export const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
export const mb = (b) => `${(b / 2 ** 20).toFixed(0)} MiB`;
export const secs = (ms) => `${(ms / 1000).toFixed(2)} s`;

let server = null;
let url = '';
export let browser = null;

// Serves site and starts Chromium; close() ends both.
export async function openBench(site) {
  server = await startServer({ port: 0, root: resolve(site) });
  url = `http://127.0.0.1:${server.address().port}/?test`;
  browser = await launchChromium(['--enable-precise-memory-info', '--js-flags=--expose-gc']);
}

export async function closeBench() {
  await browser.close();
  server.close();
}

export async function freshPage() {
  const page = await browser.newPage({ viewport: VIEWPORT });
  await page.goto(url);
  await page.waitForFunction(() => window.viewerTest);
  await page.waitForTimeout(3000);  // both modules start and warm up while the page waits
  return page;
}

export const loaded = (page) => page.waitForFunction(() => !window.viewerState.loading && (window.viewerState.ready || window.viewerState.error), null, { timeout: 300000 })
  .then(() => page.evaluate(() => {
    // What the figures read: the spiral kept in the state holds its points, too many to hand over.
    const { error, kind, perStrand, engine, spiral } = window.viewerState;
    return { error, kind, perStrand, engine: engine && { initMs: engine.initMs, readMs: engine.readMs, getters: engine.getters },
      spiral: spiral && { generateMs: spiral.generateMs } };
  }));

// The middle of the canvas: a third of its width and height.
export async function middle(page) {
  const b = await page.locator('#view canvas').boundingBox();
  return { x: b.x + b.width / 3, y: b.y + b.height / 3, width: b.width / 3, height: b.height / 3 };
}

// A screenshot straight from the compositor over CDP: Playwright's own waits for fonts and
// hides the caret first, which adds tens of milliseconds to each.
const cdps = new WeakMap();
export async function shot(page, clip) {
  if (!cdps.has(page)) cdps.set(page, await page.context().newCDPSession(page));
  const { data } = await cdps.get(page).send('Page.captureScreenshot',
    { format: 'png', clip: { ...clip, scale: 1 }, optimizeForSpeed: true });
  return decodePng(Buffer.from(data, 'base64'));
}

// Share of pixels of a that differ from b (an image) or from the colour b ([r, g, b]).
export function differ(a, b) {
  const c = a.channels;
  let n = 0;
  for (let i = 0, o = 0; i < a.width * a.height; i++, o += c) {
    const r = Array.isArray(b) ? b : [b.data[o], b.data[o + 1], b.data[o + 2]];
    if (Math.abs(a.data[o] - r[0]) + Math.abs(a.data[o + 1] - r[1]) + Math.abs(a.data[o + 2] - r[2]) > 24) n++;
  }
  return n / (a.width * a.height);
}

// Milliseconds from t0 until a screenshot satisfies shows(image).
export async function untilShown(page, clip, t0, shows, timeoutMs = 300000) {
  for (;;) {
    const img = await shot(page, clip);
    const t = performance.now() - t0;
    if (shows(img)) return t;
    if (t > timeoutMs) throw new Error('the picture never showed');
  }
}

export const BACKGROUND = [0x10, 0x14, 0x18];

// A file handed to a fresh page until its picture shows; input '#fasta-file' or '#file'.
export async function toPixels(input, path, tab) {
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

export async function waitComplete(page) {
  await page.waitForFunction(() => window.viewerTest.drawProgress().complete && window.viewerState.pickReady, null, { timeout: 300000 });
}

// Each of MOVES drag steps (or wheel steps) until its picture shows: from rest (the whole set
// drawn) and right after the step before (its rest still being drawn).
export async function interaction(page, what) {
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

