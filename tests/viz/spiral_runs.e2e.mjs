// The spiral's runs in headless Chromium (node --test), on the built site: whatever the clicks
// (fast, slow, a load, a tab switch or a cancel while a spiral is made), what is shown is the last
// run asked for, and Save CSV writes exactly helixgen's CSV for the count shown.
//   VIEWER_SITE    the built site (default build/viewer)
//   HELIXGEN_PATH  the native generator (default build/generator/helixgen)
//   VIZ_OUT        where scratch files go (default: a temporary directory)
import { before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { ROOT, loadSettled, openTestPage } from './browser.mjs';
import { test } from './page_test.mjs';

const SITE = resolve(process.env.VIEWER_SITE || join(ROOT, 'build', 'viewer'));
const HELIXGEN_PATH = process.env.HELIXGEN_PATH || join(ROOT, 'build', 'generator', 'helixgen');
const LAMBDA = join(ROOT, 'data', 'lambda_phage.fasta');
const OUT = mkdtempSync(join(process.env.VIZ_OUT ? resolve(process.env.VIZ_OUT) : tmpdir(), 'spiral-runs-'));

// A genome whose whole spiral takes the page seconds: the run it starts is still going when the
// next click comes.
const LONG = join(OUT, 'long.fasta');
const LONG_BASES = 3_000_000;
function writeLong() {
  let s = 2024;
  const lines = ['>three million bases'];
  const letters = new Array(80);
  for (let done = 0; done < LONG_BASES; done += 80) {
    for (let k = 0; k < 80; k++) { s = (s * 1103515245 + 12345) >>> 0; letters[k] = 'ACGT'[s >>> 30]; }
    lines.push(letters.join(''));
  }
  writeFileSync(LONG, lines.join('\n') + '\n');
}

// helixgen's CSV of count points of fasta, made once per pair.
const nativeCsvs = new Map();
function nativeCsv(fasta, count) {
  const key = `${fasta} ${count}`;
  if (!nativeCsvs.has(key)) {
    const out = join(OUT, `native_${nativeCsvs.size}.csv`);
    execFileSync(HELIXGEN_PATH, [fasta, String(count), out], { cwd: OUT, stdio: 'ignore' });
    nativeCsvs.set(key, readFileSync(out));
  }
  return nativeCsvs.get(key);
}

let viewer, page, pageErrors;

before(async () => {
  assert.ok(existsSync(join(SITE, 'wasm', 'helixgen.wasm')), `no built site in ${SITE}`);
  writeLong();
  viewer = await openTestPage(SITE);
  ({ page, pageErrors } = viewer);
});

after(async () => {
  if (viewer) await viewer.close();
  console.log(`# scratch files in ${OUT}`);
});

// ---- the steps a row is made of -------------------------------------------------------------------

async function settled() {
  await loadSettled(page, 300000);
}

async function openFasta(path) {
  await page.setInputFiles('#fasta-file', []);
  await page.setInputFiles('#fasta-file', path);
}

// Asks for count points (null: every base) and clicks compute, without waiting.
async function compute(count) {
  await page.fill('#spiral-count', count === null ? '' : String(count));
  await page.click('#spiral-run');
}

// A run is going: the cancel button and the bar say so, and the picture of the run before is
// gone, so nothing can be saved or gone to meanwhile.
async function assertRunning(where) {
  const seen = await page.evaluate(() => ({
    cancel: !document.getElementById('spiral-cancel').disabled,
    bar: !document.getElementById('progress').hidden,
    saveCsv: !document.getElementById('save-csv').disabled,
    controls: !document.getElementById('controls').disabled,
    drawn: window.viewerTest.drawn(),
  }));
  assert.deepEqual(seen, { cancel: true, bar: true, saveCsv: false, controls: false, drawn: null },
    `${where}: the run should still be going`);
}

const STEPS = {
  open: (path) => openFasta(path),
  compute,
  running: (where) => assertRunning(where),
  wait: (ms) => page.waitForTimeout(ms),
  settled,
  tab: (t) => page.check(`#tab-${t}`),
  cancel: () => page.click('#spiral-cancel'),
};

// The name Save PNG offers the picture shown under.
async function pngName() {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-png')]);
  return download.suggestedFilename();
}

// ---- the table ----------------------------------------------------------------------------------

// steps: [name, argument]; shown: the spiral left on screen, [fasta, count], or the view left
// ('engine', or 'cancelled' for no picture). Every row begins with the long genome's spiral tab.
const ROWS = [
  ['fast: a small count 50 ms after a large one', [['compute', LONG_BASES], ['wait', 50], ['running', 'after 50 ms'],
    ['compute', 1000], ['settled']], [LONG, 1000]],
  ['fast: a small count at once after a large one', [['compute', LONG_BASES], ['compute', 1000], ['settled']], [LONG, 1000]],
  ['fast: a large count after a small one', [['compute', 1000], ['compute', 4321], ['settled']], [LONG, 4321]],
  ['slow: each run done before the next', [['compute', 2000], ['settled'], ['compute', 1500], ['settled']], [LONG, 1500]],
  ['a load while generating: the new genome\'s every base', [['compute', LONG_BASES], ['wait', 200],
    ['running', 'before the load'], ['open', LAMBDA], ['settled']], [LAMBDA, 48502]],
  ['a tab switch while generating, then back with a new count', [['compute', LONG_BASES], ['wait', 200],
    ['running', 'before the tab switch'], ['tab', 'engine'], ['settled'], ['wait', 1500], ['tab', 'spiral'],
    ['settled'], ['compute', 2500], ['settled']], [LONG, 2500]],
  ['a tab switch while generating stays on the engine', [['compute', LONG_BASES], ['wait', 200],
    ['running', 'before the tab switch'], ['tab', 'engine'], ['settled'], ['wait', 1500]], 'engine'],
  ['a cancel: no picture, nothing to save', [['compute', LONG_BASES], ['wait', 200], ['running', 'before the cancel'],
    ['cancel'], ['settled'], ['wait', 1500]], 'cancelled'],
  ['a cancel, then a count of its own', [['compute', LONG_BASES], ['wait', 200], ['cancel'], ['settled'],
    ['compute', 777], ['settled']], [LONG, 777]],
];

describe('what is shown and saved is the last run asked for', () => {
  for (const [name, steps, shown] of ROWS) {
    test(name, async () => {
      await page.check('#tab-spiral');
      await openFasta(LONG);
      await page.fill('#spiral-count', '10');
      await page.click('#spiral-run');
      await settled();
      for (const [step, arg] of steps) await STEPS[step](arg);
      const got = await page.evaluate(() => {
        const on = (id) => !document.getElementById(id).disabled;
        return { kind: window.viewerState.kind, error: window.viewerState.error, perStrand: window.viewerState.perStrand,
          status: document.getElementById('status').textContent, cancel: on('spiral-cancel'),
          bar: !document.getElementById('progress').hidden, saveCsv: on('save-csv'), drawn: window.viewerTest.drawn() };
      });
      assert.deepEqual([got.cancel, got.bar], [false, false], 'no run is going at the end');
      if (shown === 'engine') {
        assert.equal(got.kind, 'engine', JSON.stringify(got));
        assert.equal(got.drawn.view, 'engine');
        assert.equal(await page.evaluate(() => window.viewerTest.spiralCsv()), null, 'no spiral is on screen to save');
        assert.equal(await pngName(), 'long.engine.png');
        return;
      }
      if (shown === 'cancelled') {
        assert.match(got.status, /^long\.fasta: the spiral was cancelled before it was done; compute makes it again$/);
        assert.deepEqual([got.drawn, got.saveCsv], [null, false], JSON.stringify(got));
        assert.equal(await page.evaluate(() => window.viewerTest.spiralCsv()), null, 'nothing to save');
        assert.equal(await page.isDisabled('#save-png'), true, 'no picture to save');
        return;
      }
      const [fasta, count] = shown;
      // Go to base and Save PNG act on this spiral too: its last point is there, one more is not.
      assert.deepEqual(await page.evaluate((c) => Promise.all([window.viewerTest.goto(c - 1), window.viewerTest.goto(c)]), count),
        [true, false]);
      assert.equal(await pngName(), `${fasta === LAMBDA ? 'lambda_phage' : 'long'}.spiral.png`);
      assert.equal(got.error, null, JSON.stringify(got));
      assert.deepEqual([got.kind, got.perStrand], ['spiral', [count, count]], JSON.stringify(got));
      assert.match(got.status, new RegExp(`helixgen spiral: ${count.toLocaleString('en-US')} points per strand`));
      assert.equal(await page.inputValue('#spiral-count'), String(count));
      assert.equal(got.saveCsv, true);
      const csv = Buffer.from(await page.evaluate(() => window.viewerTest.spiralCsv()), 'latin1');
      const want = nativeCsv(fasta, count);
      assert.ok(csv.equals(want), `Save CSV: ${csv.length} bytes, ${csv.toString('latin1').split('\n').length} lines; ` +
        `helixgen's for ${count} points: ${want.length} bytes`);
      assert.deepEqual(pageErrors, []);
    });
  }
});
