// What the page's panel saves to keep, in headless Chromium on the built site: the points as a
// binary PLY (its vertex count and vertices equal helixgen's CSV, as float32) and as GLB, a
// picture at the width asked for and what it draws, a picture cancelled, and a turntable movie,
// each by its button.
//   VIEWER_SITE    the built site (default build/viewer)
//   HELIXGEN_PATH  the native generator (default build/generator/helixgen)
//   VIZ_OUT        where scratch files go (default: a temporary directory)
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { ROOT, openTestPage } from './browser.mjs';
import { decodePng } from './png.mjs';
import { test } from './page_test.mjs';

const SITE = resolve(process.env.VIEWER_SITE || join(ROOT, 'build', 'viewer'));
const HELIXGEN_PATH = process.env.HELIXGEN_PATH || join(ROOT, 'build', 'generator', 'helixgen');
const LAMBDA = join(ROOT, 'data', 'lambda_phage.fasta');
const BASES = 48502;
const OUT = mkdtempSync(join(process.env.VIZ_OUT ? resolve(process.env.VIZ_OUT) : tmpdir(), 'page-keep-'));

let viewer, page, pageErrors;
before(async () => {
  viewer = await openTestPage(SITE);
  ({ page, pageErrors } = viewer);
  await page.check('#tab-spiral');
});
after(async () => { if (viewer) await viewer.close(); });

// Clicks button and resolves with the download's name and bytes.
async function saved(button) {
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: 120_000 }), page.click(button)]);
  return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
}

function readPly(bytes) {
  const end = bytes.indexOf('end_header\n') + 'end_header\n'.length;
  const header = bytes.subarray(0, end).toString('latin1');
  const count = Number(/element vertex (\d+)/.exec(header)[1]);
  const dv = new DataView(bytes.buffer, bytes.byteOffset + end);
  return { header, count, bodyBytes: bytes.length - end,
    vertex: (i) => [0, 4, 8].map((o) => dv.getFloat32(15 * i + o, true)) };
}

// helixgen's CSV of lambda: [x, y, z] as float32 by 'strand index', and the file.
function helixgenRows() {
  const csv = join(OUT, 'lambda_phage.csv');
  execFileSync(HELIXGEN_PATH, [LAMBDA, String(BASES), csv], { stdio: 'ignore' });
  const rows = new Map();
  for (const line of readFileSync(csv, 'latin1').trimEnd().split('\n').slice(1)) {
    const f = line.split(',');
    rows.set(`${f[0]} ${f[1]}`, [f[2], f[3], f[4]].map((v) => Math.fround(Number(v))));
  }
  return { csv, rows };
}

const PROBES = [0, 1, 12345, BASES - 1];

test('Save PLY of helixgen\'s CSV opened: every point, strand 1 then 2, each vertex the CSV\'s row as float32', async () => {
  const { csv, rows } = helixgenRows();
  await page.setInputFiles('#file', csv);
  await page.waitForFunction(() => viewerState.ready && viewerState.kind === 'spiral' && !viewerState.loading, null, { timeout: 120_000 });
  const { name, bytes } = await saved('#save-ply');
  assert.equal(name, 'lambda_phage.ply');
  const ply = readPly(bytes);
  assert.equal(ply.count, rows.size, 'one vertex per row of the CSV');
  assert.equal(ply.bodyBytes, 15 * ply.count);
  for (const i of PROBES) {
    assert.deepEqual(ply.vertex(i), rows.get(`1 ${i}`), `strand 1, index ${i}`);
    assert.deepEqual(ply.vertex(BASES + i), rows.get(`2 ${i}`), `strand 2, index ${i}`);
  }
  assert.match(await page.textContent('#keep-status'), /saved 97,004 points as PLY/);
});

test('Save PLY of the spiral computed on the page: the CSV\'s count, each vertex its row within the CSV\'s six decimals', async () => {
  await page.setInputFiles('#fasta-file', LAMBDA);
  await page.waitForFunction(() => viewerState.ready && viewerState.kind === 'spiral' && viewerState.spiral && !viewerState.loading, null, { timeout: 120_000 });
  const { rows } = helixgenRows();
  const { name, bytes } = await saved('#save-ply');
  assert.equal(name, 'lambda_phage.spiral.ply');
  const ply = readPly(bytes);
  assert.equal(ply.count, rows.size);
  // The page holds float32 of helixgen's exact coordinates; the CSV writes them to six decimals.
  for (const i of PROBES) {
    for (const [k, got] of [[1, ply.vertex(i)], [2, ply.vertex(BASES + i)]]) {
      const want = rows.get(`${k} ${i}`);
      got.forEach((v, c) => assert.ok(Math.abs(v - want[c]) <= 5e-7 + Math.abs(want[c]) * 2 ** -23, `strand ${k}, index ${i}: ${v} against ${want[c]}`));
    }
  }
});

test('Save GLB: a glTF binary of both strands', async () => {
  const { name, bytes } = await saved('#save-glb');
  assert.equal(name, 'lambda_phage.spiral.glb');
  assert.equal(bytes.subarray(0, 4).toString('latin1'), 'glTF');
  assert.equal(bytes.readUInt32LE(8), bytes.length, 'the length the header states');
  const json = JSON.parse(bytes.subarray(20, 20 + bytes.readUInt32LE(12)).toString('utf8'));
  assert.deepEqual(json.accessors.filter((a) => a.type === 'VEC3' && a.componentType === 5126).map((a) => a.count), [BASES, BASES]);
});

test('Save PNG at a width: the picture has that width and the view\'s shape', async () => {
  const view = await page.evaluate(() => { const c = document.querySelector('#view canvas'); return [c.clientWidth, c.clientHeight]; });
  for (const width of [640, 2000]) {
    await page.fill('#png-width', String(width));
    const { name, bytes } = await saved('#save-png');
    assert.equal(name, `lambda_phage.spiral@${width}px.png`);
    const img = decodePng(bytes);
    assert.deepEqual([img.width, img.height], [width, Math.round((view[1] * width) / view[0])]);
  }
  await page.fill('#png-width', '999999');
  await page.click('#save-png');
  assert.match(await page.textContent('#keep-status'), /past this GPU's largest picture/);
  assert.deepEqual(pageErrors, []);
});

test('Save PNG: the buttons wait while it runs, Cancel stops it and nothing is saved', async () => {
  await page.fill('#png-width', '4000');
  let downloads = 0;
  const count = () => downloads++;
  page.on('download', count);
  await page.click('#save-png');
  await page.waitForFunction(() => viewerState.keeping && viewerState.keeping.what === 'png');
  assert.equal(await page.isDisabled('#save-png'), true);
  assert.equal(await page.isDisabled('#save-movie'), true);
  assert.equal(await page.isHidden('#keep-cancel'), false);
  await page.click('#keep-cancel');
  await page.waitForFunction(() => viewerState.keeping === null);
  assert.match(await page.textContent('#keep-status'), /cancelled/);
  await page.waitForTimeout(500);
  page.off('download', count);
  assert.equal(downloads, 0, 'no picture saved');
  assert.equal(await page.isDisabled('#save-png'), false);
  await page.fill('#png-width', '');
});

test('Save movie: a WebM of the turn, by its button', { timeout: 300_000 }, async () => {
  await page.fill('#movie-seconds', '1');
  const { name, bytes } = await saved('#save-movie');
  assert.equal(name, 'lambda_phage.spiral.turntable.webm');
  assert.equal(bytes.readUInt32BE(0), 0x1a45dfa3, 'an EBML file');
  assert.ok(bytes.includes(Buffer.from('webm')), 'of doc type webm');
  // The browser plays it for the length asked.
  const duration = await page.evaluate(async (b64) => {
    const v = document.createElement('video');
    v.muted = true;
    v.src = URL.createObjectURL(new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], { type: 'video/webm' }));
    await new Promise((ok, fail) => { v.onloadedmetadata = ok; v.onerror = () => fail(new Error('cannot play')); });
    return v.duration;
  }, bytes.toString('base64'));
  assert.ok(Math.abs(duration - 1) < 0.1, `plays for ${duration} s`);
  assert.deepEqual(pageErrors, []);
});

// Pixels of img from column fromX on, as [r, g, b] by index.
function rightOf(img, fromX) {
  const out = [];
  for (let y = 0; y < img.height; y++) {
    for (let x = fromX; x < img.width; x++) {
      const o = (y * img.width + x) * img.channels;
      out.push([img.data[o], img.data[o + 1], img.data[o + 2]]);
    }
  }
  return out;
}

const BACKGROUND = [0x10, 0x14, 0x18];
const coveredShare = (pixels) => pixels.filter((p) => p.some((v, c) => v !== BACKGROUND[c])).length / pixels.length;

// Each view's pictures against its screen, right of the caption (the left 40% of the view is left
// out), points only (the lines' blending depends on where the parts of a picture begin): at the
// view's own size its pixels are the screen's; larger, the points grow with the picture, so they
// cover the same share of it. The spiral's points are three.js's, the engine's frames' a shader's
// own.
const PICTURE_VIEWS = [
  { tab: 'spiral', stem: 'lambda_phage.spiral' },
  { tab: 'engine', stem: 'lambda_phage.engine' },
];
const PICTURES = [
  { button: '#save-png', scale: 1, suffix: '', sameAsScreen: true },
  { button: '#save-png-2x', scale: 2, suffix: '@2x', sameAsScreen: false },
];

test('Save PNG draws what the screen shows: the same pixels at its size, points as large relative to a larger picture', { timeout: 300_000 }, async () => {
  await page.fill('#png-width', '');
  for (const view of PICTURE_VIEWS) {
    if (!(await page.isChecked(`#tab-${view.tab}`))) {
      await page.check(`#tab-${view.tab}`);
      await page.setInputFiles('#fasta-file', LAMBDA);
      await page.waitForFunction(() => viewerState.ready && !viewerState.loading && viewerState.pickReady, null, { timeout: 120_000 });
    }
    await page.uncheck('#show-lines');
    await page.evaluate(() => viewerTest.render());
    const screen = decodePng(await page.locator('#view canvas').screenshot());
    const screenPixels = rightOf(screen, Math.ceil(screen.width * 0.4));
    const screenCovered = coveredShare(screenPixels);
    assert.ok(screenCovered > 0.01 && screenCovered < 0.9, `${view.tab}: the points cover ${screenCovered} of the screen`);
    for (const c of PICTURES) {
      const what = `${view.tab} ${c.button}`;
      const { name, bytes } = await saved(c.button);
      assert.equal(name, `${view.stem}${c.suffix}.png`);
      const img = decodePng(bytes);
      assert.deepEqual([img.width, img.height], [screen.width * c.scale, screen.height * c.scale], what);
      const pixels = rightOf(img, Math.ceil(screen.width * 0.4) * c.scale);
      if (c.sameAsScreen) {
        const unlike = pixels.filter((p, i) => p.some((v, k) => Math.abs(v - screenPixels[i][k]) > 2)).length;
        // Where points of the two strands meet at one depth, the one drawn first keeps the pixel.
        assert.ok(unlike <= pixels.length / 1000, `${what}: ${unlike} of ${pixels.length} pixels unlike the screen's`);
      }
      const share = coveredShare(pixels);
      assert.ok(Math.abs(share / screenCovered - 1) < 0.15, `${what}: the points cover ${share} of the picture, ${screenCovered} of the screen`);
    }
    await page.check('#show-lines');
  }
  assert.deepEqual(pageErrors, []);
});
