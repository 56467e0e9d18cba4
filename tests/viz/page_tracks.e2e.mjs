// The composition tracks on the page, in headless Chromium on the built site: Colour by a track
// colours the spiral by the track's scale, whose numbers on the legend span the track's lowest and
// highest values; on E. coli K-12 MG1655 (a circular chromosome of one record, from Debian's
// example packages) the status names the likely origin and terminus at the bases the tracks' own
// tests pin against a Python loop; a window set by the user is the window used.
//   VIEWER_SITE            the built site (default build/viewer)
//   HELIX_EXAMPLE_GENOMES  the example genomes (default build/example_genomes/genomes)
//   VIZ_OUT                where scratch files go (default: a temporary directory)
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { ROOT, openTestPage } from './browser.mjs';
import { fastaLetters } from './fasta_letters.mjs';
import { test } from './page_test.mjs';

const SITE = resolve(process.env.VIEWER_SITE || join(ROOT, 'build', 'viewer'));
const GENOMES = process.env.HELIX_EXAMPLE_GENOMES || join(ROOT, 'build', 'example_genomes', 'genomes');
const ECOLI = join(GENOMES, 'ecoli_mg1655.fasta.gz');
const OUT = mkdtempSync(join(process.env.VIZ_OUT ? resolve(process.env.VIZ_OUT) : tmpdir(), 'page-tracks-'));
// As the tracks' own test pins them against the Python loop (composition_tracks.test.mjs).
const ECOLI_ORIGIN = 3_923_620, ECOLI_TERMINUS = 1_550_413;

let viewer, page, pageErrors;
before(async () => {
  viewer = await openTestPage(SITE);
  ({ page, pageErrors } = viewer);
});
after(async () => { if (viewer) await viewer.close(); });

async function openSpiral(path) {
  if (!(await page.isChecked('#tab-spiral'))) await page.check('#tab-spiral');
  await page.setInputFiles('#fasta-file', path);
  await page.waitForFunction(() => viewerState.ready && viewerState.kind === 'spiral' && viewerState.colouring !== undefined, null, { timeout: 120_000 });
  await page.waitForFunction(() => !viewerState.loading, null, { timeout: 120_000 });
}

async function colourBy(value, window = '') {
  await page.fill('#track-window', window);
  await page.selectOption('#colour-by', value);
  await page.waitForFunction((v) => viewerState.colouring === v && (v === 'geometry' || viewerState.tracks), value, { timeout: 60_000 });
  return page.evaluate(() => ({ tracks: viewerState.tracks, status: document.getElementById('status-tracks').textContent,
    statusShown: !document.getElementById('status-tracks').hidden,
    ticks: [...document.querySelectorAll('#legend .scale .ticks span')].map((s) => s.textContent),
    legend: document.getElementById('legend').textContent }));
}

// The labels a scale from lo to hi gets, written here from the tracks' rule (ticks at 1, 2 or 5
// times a power of ten), not taken from the page's code.
function expectedTicks(name, min, max) {
  let lo = min, hi = max;
  if (name !== 'gc_content') { const m = Math.max(Math.abs(lo), Math.abs(hi)); lo = -m; hi = m; }
  const rough = (hi - lo) / 5, p = 10 ** Math.floor(Math.log10(rough)), m = rough / p;
  const step = (m < 1.5 ? 1 : m < 3.5 ? 2 : m < 7.5 ? 5 : 10) * p;
  const out = [];
  for (let k = Math.ceil(lo / step - 1e-9); k * step <= hi + step * 1e-9; k++) out.push(k * step);
  return { lo, hi, step, values: out };
}

test('a small genome: each track colours the spiral, its scale\'s numbers span its lowest and highest', async () => {
  // GC-rich first half, AT-rich second half: every track has a clear range.
  const seq = 'GGGCGCGCAT'.repeat(300) + 'ATATTATACG'.repeat(300);
  const fasta = join(OUT, 'halves.fasta');
  writeFileSync(fasta, `>halves\n${seq.match(/.{1,70}/g).join('\n')}\n`);
  await openSpiral(fasta);
  for (const name of ['gc_content', 'gc_skew', 'cumulative_gc_skew', 'at_skew']) {
    const got = await colourBy(name, '100');
    assert.equal(got.tracks.window, 100, `${name}: the window asked for`);
    assert.ok(got.tracks.min <= got.tracks.max, `${name}: a range`);
    const want = expectedTicks(name, got.tracks.min, got.tracks.max);
    assert.ok(want.values[0] >= want.lo - 1e-9 && want.values.at(-1) <= want.hi + 1e-9);
    assert.equal(got.ticks.length, want.values.length, `${name}: one number per tick (${got.ticks.join(' ')})`);
    // The first and last numbers are the ticks nearest the scale's ends, within a step of them.
    const num = (t) => Number(t.replace(/[ %,+]/g, '')) / (name === 'gc_content' ? 100 : 1);
    assert.ok(Math.abs(num(got.ticks[0]) - want.values[0]) < want.step / 2, `${name}: first tick ${got.ticks[0]}`);
    assert.ok(Math.abs(num(got.ticks.at(-1)) - want.values.at(-1)) < want.step / 2, `${name}: last tick ${got.ticks.at(-1)}`);
    assert.ok(want.lo - want.values[0] < want.step && want.values.at(-1) - want.hi < want.step);
  }
  // Back to geometry: the legend counts geometries again, no origin line.
  const back = await colourBy('geometry');
  assert.match(back.legend, /geometry/);
  assert.equal(back.statusShown, false);
  assert.deepEqual(pageErrors, []);
});

test('the points take the scale\'s colours: its two ends where the track is lowest and highest', async () => {
  // All GC, then all AT: GC content 100 % inside the first half, 0 % inside the second.
  const fasta = join(OUT, 'gc_then_at.fasta');
  writeFileSync(fasta, `>gc then at\n${('GC'.repeat(1500) + 'AT'.repeat(1500)).match(/.{1,70}/g).join('\n')}\n`);
  await openSpiral(fasta);
  const got = await colourBy('gc_content', '100');
  assert.deepEqual([got.tracks.min, got.tracks.max], [0, 1]);
  assert.deepEqual([got.ticks[0], got.ticks.at(-1)], ['0 %', '100 %']);
  const colours = await page.evaluate(async () => {
    const { cloudParts } = await import('./js/view/cloud_view.js');
    const at = (k, i) => Array.from(cloudParts()[k].color.subarray(3 * i, 3 * i + 3));
    return [at(0, 1500), at(1, 1500), at(0, 4500), at(1, 4500)];
  });
  // viridis' ends, as the legend's bar shows them
  const HIGH = [253, 231, 37], LOW = [68, 1, 84];
  assert.deepEqual(colours, [HIGH, HIGH, LOW, LOW]);
  const bar = await page.evaluate(() => getComputedStyle(document.querySelector('#legend .scale .bar')).backgroundImage);
  assert.ok(bar.startsWith('linear-gradient') && bar.includes('rgb(68, 1, 84)') && bar.includes('rgb(253, 231, 37)'), bar);
});

test('E. coli K-12 MG1655: the status names the likely origin and terminus, 1-based', { timeout: 300_000 }, async (t) => {
  if (!existsSync(ECOLI)) { t.skip(`${ECOLI} is missing: the example genomes' fetch did not run or could not download them`); return; }
  const fasta = join(OUT, 'ecoli_mg1655.fasta');
  writeFileSync(fasta, gunzipSync(readFileSync(ECOLI)));
  await openSpiral(fasta);
  const got = await colourBy('cumulative_gc_skew');
  assert.deepEqual([got.tracks.origin, got.tracks.terminus], [ECOLI_ORIGIN, ECOLI_TERMINUS]);
  assert.match(got.status, /origin of replication at base 3,923,620, terminus at base 1,550,413/);
  assert.match(got.legend, /origin of replication, base3,923,620/);
  assert.equal(got.tracks.length, fastaLetters(ECOLI).length, 'every base of the genome');
  t.diagnostic(`tracks of ${got.tracks.length} bases: ${got.tracks.ms.toFixed(0)} ms in the worker (reading ${got.tracks.readMs.toFixed(0)} ms)`);
  // The read-out of the origin's point names it.
  const readout = await page.evaluate(async (i) => { await viewerTest.goto(i); await viewerTest.render(); return viewerTest.readout(); }, ECOLI_ORIGIN - 1);
  assert.match(readout, /likely origin of replication/);
  assert.deepEqual(pageErrors, []);
});
