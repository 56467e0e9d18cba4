// End-to-end test of the viewer page in headless Chromium (node --test).
//
//   VIZ_SPIRAL_CSV  spiral CSV to load (default: helixgen's lambda CSV when built,
//                   else a generated one); may also be given as the first argument
//   VIZ_FRAMES_CSV  frames CSV to load (default: velkor_host's lambda frames when
//                   built, else a generated one)
//   VIZ_OUT         where screenshots go (default: a temporary directory)
//   CHROMIUM        the browser (default: chromium on PATH)
import { before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { startServer } from '../../viewer/serve.mjs';
import { decodePng, pixelStats } from './png.mjs';
import { launchChromium, VIEWPORT } from './browser.mjs';
import { SPIRAL_COLUMNS, SPIRAL_HEADER } from './declared_formats.mjs';
import { test } from './page_test.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));

const OUT = process.env.VIZ_OUT ? resolve(process.env.VIZ_OUT) : mkdtempSync(join(tmpdir(), 'viewer-e2e-'));
mkdirSync(OUT, { recursive: true });
const PYTHON = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
const arg = process.argv.slice(2).find((a) => a.endsWith('.csv'));
const SPIRAL_CSV = arg ? resolve(arg) : process.env.VIZ_SPIRAL_CSV
  ? resolve(process.env.VIZ_SPIRAL_CSV)
  : execFileSync(PYTHON, [join(HERE, 'fixtures.py'), 'resolve', OUT], { encoding: 'utf8' }).trim();
const FRAMES_CSV = process.env.VIZ_FRAMES_CSV
  ? resolve(process.env.VIZ_FRAMES_CSV)
  : execFileSync(PYTHON, [join(HERE, 'fixtures.py'), 'resolve-frames', OUT], { encoding: 'utf8' }).trim();

const PICK_RADIUS_PX = 6;

// The data lines of a CSV, each an object of its fields named by the header, per strand in file order.
function readLines(path) {
  const [header, ...lines] = readFileSync(path, 'latin1').split(/\r?\n/).filter((l) => l.length);
  const names = header.split(',');
  const strands = [[], []];
  for (const l of lines) {
    const f = Object.fromEntries(l.split(',').map((v, k) => [names[k], v]));
    strands[Number(f.strand) - 1].push(f);
  }
  return { count: lines.length, strands };
}

// Points of the given strand with no other drawn point within `gap` pixels (the
// picker takes the point nearest the pointer, so a few pixels are enough),
// inside the canvas; sorted from the canvas centre outwards.
function isolatedPoints(screen, strand, gap, box) {
  const cell = gap;
  const buckets = new Map();
  const all = [];
  screen.forEach((flat, s) => {
    for (let k = 0; 2 * k < flat.length; k++) {
      const x = flat[2 * k], y = flat[2 * k + 1];
      const key = `${Math.floor(x / cell)},${Math.floor(y / cell)}`;
      if (!buckets.has(key)) buckets.set(key, []);
      buckets.get(key).push(all.length);
      all.push({ s: s + 1, k, x, y });
    }
  });
  const out = [];
  for (const p of all) {
    if (p.s !== strand) continue;
    if (p.x < box.x + 20 || p.y < box.y + 20 || p.x > box.x + box.width - 20 || p.y > box.y + box.height - 20) continue;
    const cx = Math.floor(p.x / cell), cy = Math.floor(p.y / cell);
    let alone = true;
    for (let dx = -1; dx <= 1 && alone; dx++) {
      for (let dy = -1; dy <= 1 && alone; dy++) {
        for (const j of buckets.get(`${cx + dx},${cy + dy}`) || []) {
          const q = all[j];
          if (q !== p && Math.hypot(q.x - p.x, q.y - p.y) < gap) { alone = false; break; }
        }
      }
    }
    if (alone) out.push(p);
  }
  const mx = box.x + box.width / 2, my = box.y + box.height / 2;
  return out.sort((a, b) => Math.hypot(a.x - mx, a.y - my) - Math.hypot(b.x - mx, b.y - my));
}

// A spot in the canvas with no point within `gap` pixels.
function emptySpot(screen, box, gap) {
  for (let y = box.y + 30; y < box.y + box.height - 30; y += 25) {
    for (let x = box.x + 30; x < box.x + box.width - 30; x += 25) {
      let clear = true;
      for (const flat of screen) {
        for (let k = 0; clear && 2 * k < flat.length; k++) {
          if (Math.hypot(flat[2 * k] - x, flat[2 * k + 1] - y) < gap) clear = false;
        }
      }
      if (clear) return { x, y };
    }
  }
  throw new Error('no empty spot on the canvas');
}

function readoutField(text, name) {
  const m = text.match(new RegExp(`^${name}\\s+(.*)$`, 'm'));
  return m ? m[1].trim() : null;
}

let server, browser, page, baseUrl;
const pageErrors = [];

before(async () => {
  // The page's own directory: the CSV views need no build.
  server = await startServer({ port: 0, root: join(HERE, '..', '..', 'viewer') });
  baseUrl = `http://127.0.0.1:${server.address().port}/`;
  browser = await launchChromium();
  page = await browser.newPage({ viewport: VIEWPORT });
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(`${baseUrl}?test`);
  await page.waitForFunction(() => window.viewerState && window.viewerTest);
});

after(async () => {
  if (browser) await browser.close();
  if (server) await new Promise((r) => server.close(r));
  console.log(`# screenshots in ${OUT}`);
});

async function waitLoaded() {
  await page.waitForFunction(() => !window.viewerState.loading && (window.viewerState.ready || window.viewerState.error),
    null, { timeout: 60000 });
  const state = await page.evaluate(() => ({ ...window.viewerState }));
  assert.equal(state.error, null, `load failed: ${state.error}`);
  await page.waitForFunction(() => window.viewerState.pickReady, null, { timeout: 60000 });
  return state;
}

async function canvasBox() {
  return page.locator('#view canvas').boundingBox();
}

// Moves the pointer onto a point and returns the read-out shown for it.
async function hoverAt(x, y) {
  await page.mouse.move(x + 40, y + 40);
  await page.mouse.move(x, y);
  // The pick runs on the next animation frame after the move.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return page.evaluate(() => window.viewerTest.readout());
}

async function screenshotStats(name) {
  const path = join(OUT, name);
  const buf = await page.locator('#view canvas').screenshot({ path });
  return { path, ...pixelStats(decodePng(buf)) };
}

describe('spiral CSV chosen with the file picker', () => {
  const file = readLines(SPIRAL_CSV);
  let screen, box;

  before(async () => {
    await page.setInputFiles('#file', SPIRAL_CSV);
    await waitLoaded();
    box = await canvasBox();
    screen = await page.evaluate(() => [1, 2].map((s) => window.viewerTest.screenPositions(s)));
  });

  test('draws every line of the file as a point', async () => {
    const state = await page.evaluate(() => ({ ...window.viewerState }));
    assert.equal(state.kind, 'spiral');
    assert.ok(file.count > 0, 'the CSV has data lines');
    assert.equal(state.points, file.count);
    assert.deepEqual(state.perStrand, [file.strands[0].length, file.strands[1].length]);
    assert.equal(screen[0].length / 2 + screen[1].length / 2, file.count);
    const status = await page.locator('#status').textContent();
    assert.match(status, new RegExp(`${file.strands[0].length.toLocaleString('en-US')} points per strand`));
    const legend = await page.locator('#legend').textContent();
    for (const name of new Set(file.strands[0].map((f) => f.geometry))) assert.ok(legend.includes(name), name);
  });

  for (const strand of [1, 2]) {
    test(`hovering a strand-${strand} point reads out its index, strand, base, geometry and amplitude`, async () => {
      const candidates = isolatedPoints(screen, strand, 3, box);
      assert.ok(candidates.length > 0, 'some point stands clear of the others');
      const p = candidates[Math.min(candidates.length - 1, 7)];
      const text = await hoverAt(p.x, p.y);
      const f = file.strands[strand - 1][p.k];
      assert.equal(readoutField(text, 'index'), f.index, text);
      assert.equal(readoutField(text, 'strand'), String(strand), text);
      assert.equal(readoutField(text, 'base'), f.base, text);
      assert.equal(readoutField(text, 'geometry'), `${f.geometry} (${f.dimension})`, text);
      const amp = Number(readoutField(text, 'amplitude'));
      const want = Number(f.amplitude);
      assert.ok(Math.abs(amp - want) <= Math.abs(want) * 1e-6 + 1e-38, `amplitude ${amp}, file ${want}`);
    });
  }

  test('the read-out clears away from the points', async () => {
    const spot = emptySpot(screen, box, 4 * PICK_RADIUS_PX);
    const text = await hoverAt(spot.x, spot.y);
    assert.equal(text, '');
  });

  test('the picture is not blank', async () => {
    const shot = await screenshotStats('viewer_spiral.png');
    assert.ok(shot.colours > 50, `${shot.colours} colours in ${shot.path}`);
    assert.ok(shot.differ > 0.01, `${(shot.differ * 100).toFixed(2)}% of pixels drawn in ${shot.path}`);
    assert.ok(shot.stddev > 3, `luminance spread ${shot.stddev}`);
  });
});

describe('frames CSV dropped on the page', () => {
  const file = readLines(FRAMES_CSV);
  let screen, box;

  before(async () => {
    const text = readFileSync(FRAMES_CSV, 'latin1');
    const dt = await page.evaluateHandle((t) => {
      const d = new DataTransfer();
      d.items.add(new File([t], 'frames.csv', { type: 'text/csv' }));
      return d;
    }, text);
    await page.dispatchEvent('#view', 'dragenter', { dataTransfer: dt });
    assert.equal(await page.locator('#drop').isVisible(), true, 'drop overlay shows while dragging');
    await page.dispatchEvent('#view', 'drop', { dataTransfer: dt });
    await waitLoaded();
    box = await canvasBox();
    screen = await page.evaluate(() => [1, 2].map((s) => window.viewerTest.screenPositions(s)));
  });

  test('draws every vertex of every frame', async () => {
    const state = await page.evaluate(() => ({ ...window.viewerState }));
    assert.equal(state.kind, 'frames');
    assert.equal(state.points, file.count);
    assert.equal(state.frames, new Set(file.strands[0].map((f) => f.frame)).size);
    assert.equal(await page.locator('#drop').isVisible(), false);
  });

  test('hovering a vertex reads out frame, vertex, strand, base and dimension', async () => {
    for (const strand of [1, 2]) {
      const candidates = isolatedPoints(screen, strand, 3, box);
      assert.ok(candidates.length > 0);
      const p = candidates[0];
      const text = await hoverAt(p.x, p.y);
      const f = file.strands[strand - 1][p.k];
      assert.equal(readoutField(text, 'frame'), f.frame, text);
      assert.equal(readoutField(text, 'vertex'), f.vertex, text);
      assert.equal(readoutField(text, 'strand'), String(strand), text);
      assert.equal(readoutField(text, 'base'), f.base, text);
      assert.equal(readoutField(text, 'dimension'), f.dimension, text);
      assert.equal(readoutField(text, 'tetramer'), f.tetramer, text);
    }
  });

  test('the picture is not blank and shows the vertex colours', async () => {
    const shot = await screenshotStats('viewer_frames.png');
    assert.ok(shot.colours > 50, `${shot.colours} colours in ${shot.path}`);
    assert.ok(shot.differ > 0.003, `${(shot.differ * 100).toFixed(2)}% of pixels drawn`);
  });
});

// The values of a spiral line whose x is no number; every other column is 0.
const BAD_X_LINE = { strand: '1', x: 'x', base: 'A', geometry: 'Point' };

describe('a file the viewer cannot read', () => {
  const cases = [
    ['other CSV', 'a,b,c\n1,2,3\n', /line 1: not a helixgen/],
    // A good line of the declared columns but for x.
    ['bad number', `${SPIRAL_HEADER}\n${SPIRAL_COLUMNS.map(({ name }) => BAD_X_LINE[name] ?? '0').join(',')}\n`, /line 2: x/],
    ['empty', '', /empty/],
  ];
  for (const [name, text, pattern] of cases) {
    test(`is reported, not drawn: ${name}`, async () => {
      const state = await page.evaluate((t) => window.loadText(t, 'bad.csv').then((s) => ({ ...s })), text);
      assert.equal(state.ready, false);
      assert.equal(state.points, 0);
      assert.match(state.error, pattern);
      assert.match(await page.locator('#status').textContent(), pattern);
      assert.equal(await page.locator('#status').getAttribute('class'), 'error');
    });
  }

  test('a FASTA file, where the page has no WebAssembly modules, says how to build them', async () => {
    const state = await page.evaluate(() => window.loadText('>x\nACGTACGT\n', 'genome.fasta').then((s) => ({ ...s })));
    assert.equal(state.ready, false);
    assert.match(state.error, /the engine could not run .*cmake --build build --target viewer/);
  });

  test('and the next good file still loads', async () => {
    const text = readFileSync(SPIRAL_CSV, 'latin1');
    const state = await page.evaluate((t) => window.loadText(t, 'again.csv').then((s) => ({ ...s })), text);
    assert.equal(state.error, null);
    assert.equal(state.points, readLines(SPIRAL_CSV).count);
    assert.deepEqual(pageErrors, []);
  });
});
