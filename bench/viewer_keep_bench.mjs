// The page's composition tracks and Save PNG at print size, in headless Chromium with software
// WebGL at 1280x800; run through run_viewer_bench.sh (GENOME: the 4.6 Mb FASTA).
//   tracks: from choosing Colour by GC skew on the 4.6 M-point spiral until a screenshot shows the
//           points in their new colours (the worker's reading and computing are given apart);
//   picture: from the click on Save PNG at 4,000 px wide until the download is offered, split into
//           drawing, copying off the GPU and PNG encoding.
import { resolve } from 'node:path';

import { startServer } from '../viewer/serve.mjs';
import { launchChromium, VIEWPORT } from '../tests/viz/browser.mjs';
import { decodePng } from '../tests/viz/png.mjs';

const { GENOME, VIEWER_SITE } = process.env;
const RUNS = Math.max(1, Math.min(5, Number(process.env.RUNS || 3)));
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
const secs = (ms) => `${(ms / 1000).toFixed(2)} s`;

const server = await startServer({ port: 0, root: resolve(VIEWER_SITE) });
const browser = await launchChromium();
const page = await browser.newPage({ viewport: VIEWPORT, acceptDownloads: true });
await page.goto(`http://127.0.0.1:${server.address().port}/?test`);
await page.waitForFunction(() => window.viewerTest);
await page.waitForTimeout(3000);
await page.check('#tab-spiral');
await page.setInputFiles('#fasta-file', GENOME);
await page.waitForFunction(() => viewerState.ready && viewerState.kind === 'spiral' && !viewerState.loading, null, { timeout: 300000 });
await page.evaluate(() => viewerTest.render());

const cdp = await page.context().newCDPSession(page);
const b = await page.locator('#view canvas').boundingBox();
const clip = { x: b.x + b.width / 3, y: b.y + b.height / 3, width: b.width / 3, height: b.height / 3, scale: 1 };
async function shot() {
  const { data } = await cdp.send('Page.captureScreenshot', { format: 'png', clip, optimizeForSpeed: true });
  return decodePng(Buffer.from(data, 'base64'));
}
function differ(a, r) {
  let n = 0;
  for (let i = 0, o = 0; i < a.width * a.height; i++, o += a.channels) {
    if (Math.abs(a.data[o] - r.data[o]) + Math.abs(a.data[o + 1] - r.data[o + 1]) + Math.abs(a.data[o + 2] - r.data[o + 2]) > 24) n++;
  }
  return n / (a.width * a.height);
}

const rows = [];
// The tracks: first at the default window, computed in the background as the spiral showed; then
// each run a new window, so the worker computes them afresh (the file was read once).
await page.waitForTimeout(3000);
const tracks = [];
for (let k = 0; k <= RUNS; k++) {
  await page.selectOption('#colour-by', 'geometry');
  await page.evaluate(() => viewerTest.render());
  const before = await shot();
  await page.fill('#track-window', k === 0 ? '' : String(4000 + k));
  const t0 = performance.now();
  await page.selectOption('#colour-by', 'gc_skew');
  // The picture begins afresh at once (its colours still the geometry's): it counts once the
  // tracks are shown and a screenshot differs.
  for (;;) {
    const img = await shot();
    if (await page.evaluate(() => viewerState.colouring === 'gc_skew') && differ(img, before) > 0.02) break;
    if (performance.now() - t0 > 60000) throw new Error('the colours never showed');
  }
  const ms = performance.now() - t0;
  const t = await page.evaluate(() => viewerState.tracks);
  tracks.push({ ms, worker: t.ms, read: t.readMs, length: t.length });
}
const tk = tracks.slice(1);
rows.push([`Colour by GC skew, ${tracks[0].length.toLocaleString('en-US')} bases, default window (computed as the spiral showed), to pixels`,
  `${secs(tracks[0].ms)} (the file read in ${tracks[0].read.toFixed(0)} ms)`, '']);
rows.push([`Colour by GC skew, a new window, to pixels (median of ${tk.length})`,
  `${secs(median(tk.map((r) => r.ms)))} (worker: ${median(tk.map((r) => r.worker)).toFixed(0)} ms computing)`, '≤ 0.3 s (computing)']);

await page.selectOption('#colour-by', 'geometry');
const pictures = [];
for (let k = 0; k < RUNS; k++) {
  await page.fill('#png-width', '4000');
  const t0 = performance.now();
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: 300000 }), page.click('#save-png')]);
  const ms = performance.now() - t0;
  await download.path();
  const kept = await page.evaluate(() => viewerState.kept);
  pictures.push({ ms, ...kept });
}
for (const p of pictures) console.error(JSON.stringify(p));
const pm = median(pictures.map((p) => p.ms));
const mid = pictures.find((p) => p.ms === pm);
rows.push([`Save PNG ${mid.width} × ${mid.height} px of 9.2 M points (both strands), click to download (median of ${RUNS})`,
  `${secs(pm)} (draw ${secs(mid.split.draw)}, copy ${secs(mid.split.copy)}, PNG encoding ${secs(mid.split.encode)})`, '≤ 3 s']);

await browser.close();
server.close();
console.log('| target | measured | goal |\n|---|---|---|');
for (const r of rows) console.log(`| ${r.join(' | ')} |`);
