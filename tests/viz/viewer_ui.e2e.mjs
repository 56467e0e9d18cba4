// The page's controls in headless Chromium (node --test), on the built site: they say what is
// drawn after every kind of load and every toggle; every control and the read-out are on screen
// at 1280x800 and 1024x640; Save PNG, go to a base, Save CSV's name and progress bar.
//   VIEWER_SITE       the built site (default build/viewer)
//   VELKOR_HOST_PATH  the native host, for a frames CSV (default build/host/velkor_host)
//   HELIXGEN_PATH     the native generator, for a spiral CSV (default build/generator/helixgen)
//   VIZ_OUT           where scratch files and pictures go (default: a temporary directory)
import { before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { decodePng, pixelStats } from './png.mjs';
import { ROOT, openTestPage, VIEWPORT } from './browser.mjs';
import { test } from './page_test.mjs';

const SITE = resolve(process.env.VIEWER_SITE || join(ROOT, 'build', 'viewer'));
const VELKOR_HOST_PATH = process.env.VELKOR_HOST_PATH || join(ROOT, 'build', 'host', 'velkor_host');
const HELIXGEN_PATH = process.env.HELIXGEN_PATH || join(ROOT, 'build', 'generator', 'helixgen');
const LAMBDA = join(ROOT, 'data', 'lambda_phage.fasta');
const OUT = mkdtempSync(join(process.env.VIZ_OUT ? resolve(process.env.VIZ_OUT) : tmpdir(), 'viewer-ui-'));
mkdirSync(OUT, { recursive: true });
const SMALL_VIEWPORT = { width: 1024, height: 640 };

// The files: lambda's spiral CSV and frames CSV from the native programs, and a genome whose
// spiral is above the line limit (1,000,000 points a strand).
const SPIRAL_CSV = join(OUT, 'lambda.spiral.csv');
const FRAMES_CSV = join(OUT, 'lambda.frames.csv');
const BIG_FASTA = join(OUT, 'big.fasta');
function makeFiles() {
  execFileSync(HELIXGEN_PATH, [LAMBDA, '48502', SPIRAL_CSV], { cwd: OUT, stdio: 'ignore' });
  execFileSync(VELKOR_HOST_PATH, [LAMBDA, '3', '0', '0', FRAMES_CSV], { cwd: OUT, stdio: 'ignore' });
  let s = 12345;
  const line = [];
  let text = '>above the line limit\n';
  for (let i = 0; i < 1_000_100; i++) {
    s = (s * 1103515245 + 12345) >>> 0;
    line.push('ACGT'[s >>> 30]);
    if (line.length === 80) { text += line.join('') + '\n'; line.length = 0; }
  }
  writeFileSync(BIG_FASTA, text + line.join('') + '\n');
}

let viewer, page, pageErrors;

before(async () => {
  assert.ok(existsSync(join(SITE, 'velkor-wasm', 'velkor.wasm')), `no built site in ${SITE}`);
  makeFiles();
  viewer = await openTestPage(SITE);
  ({ page, pageErrors } = viewer);
});

after(async () => {
  if (viewer) await viewer.close();
  console.log(`# scratch files and pictures in ${OUT}`);
});

async function waitLoaded() {
  await page.waitForFunction(() => !window.viewerState.loading && (window.viewerState.ready || window.viewerState.error),
    null, { timeout: 180000 }).catch(async (e) => {
    const s = await page.evaluate(() => JSON.stringify({ ...window.viewerState, engine: null, spiral: null, status: document.getElementById('status').textContent }));
    throw new Error(`${e.message}; the page: ${s}`);
  });
  const state = await page.evaluate(() => ({ ...window.viewerState, engine: null, spiral: null }));
  assert.equal(state.error, null, `load failed: ${state.error}`);
  await page.waitForFunction(() => window.viewerState.pickReady, null, { timeout: 180000 });
  return state;
}

// Opens path: a FASTA on the tab given, or a CSV (tab null).
async function open(path, tab) {
  if (tab) {
    // The tab is chosen first; with a genome held that shows it at once. While a CSV is shown
    // the tabs wait for a FASTA, which opens on the tab chosen last.
    const waiting = await page.isDisabled(`#tab-${tab}`);
    if (!waiting && !(await page.isChecked(`#tab-${tab}`))) {
      const held = await page.evaluate(() => ['engine', 'spiral'].includes(window.viewerState.kind));
      await page.check(`#tab-${tab}`);
      if (held) await waitLoaded();
    }
    await page.setInputFiles('#fasta-file', []);  // the same file again is a new choice too
    await page.setInputFiles('#fasta-file', path);
    if (waiting && !(await page.isChecked(`#tab-${tab}`))) {
      await waitLoaded();
      await page.check(`#tab-${tab}`);
    }
  } else {
    await page.setInputFiles('#file', []);
    await page.setInputFiles('#file', path);
  }
  return waitLoaded();
}

// The controls against the scene: tab, points and lines per strand, point size.
async function assertControlsSayWhatIsDrawn(view, where) {
  const { controls, drawn } = await page.evaluate(() => ({ controls: window.viewerTest.controls(), drawn: window.viewerTest.drawn() }));
  const msg = `${where}: controls ${JSON.stringify(controls)}, drawn ${JSON.stringify(drawn)}`;
  assert.equal(drawn.view, view, msg);
  assert.equal(controls.tab, view === 'engine' || view === 'spiral' && !where.includes('CSV') ? view : null, msg);
  for (const k of [0, 1]) {
    assert.equal(drawn.points[k], controls.points && controls.strands[k], `points of strand ${k + 1}: ${msg}`);
    assert.equal(drawn.lines[k], controls.lines && controls.strands[k], `lines of strand ${k + 1}: ${msg}`);
  }
  assert.equal(drawn.size, controls.size, `point size: ${msg}`);
  if (view === 'engine') assert.equal(drawn.byDimension, controls.byDimension, msg);
}

async function setSlider(id, value) {
  await page.$eval(`#${id}`, (el, v) => { el.value = String(v); el.dispatchEvent(new Event('input', { bubbles: true })); }, value);
}

describe('the controls say what is drawn', () => {
  const loads = [
    ['lambda FASTA on the engine tab', LAMBDA, 'engine', 'engine'],
    ['lambda FASTA on the spiral tab', LAMBDA, 'spiral', 'spiral'],
    ['a spiral above the line limit', BIG_FASTA, 'spiral', 'spiral'],
    ['the engine tab after it', null, 'engine', 'engine'],
    ['a helixgen CSV', SPIRAL_CSV, null, 'spiral'],
    ['a frames CSV', FRAMES_CSV, null, 'frames'],
    ['lambda FASTA after a CSV', LAMBDA, undefined, 'engine'],
  ];
  for (const [name, path, tab, view] of loads) {
    test(`${name}, and after toggling each control`, async () => {
      if (path === null) {
        await page.check(`#tab-${tab}`);
        await waitLoaded();
      } else if (tab === undefined) {
        await page.setInputFiles('#fasta-file', path);
        await waitLoaded();
      } else {
        await open(path, tab);
      }
      const where = `${name}${tab === null ? ' (CSV)' : ''}`;
      await assertControlsSayWhatIsDrawn(view, where);
      if (path === BIG_FASTA) assert.equal(await page.isChecked('#show-lines'), false, 'lines start hidden above the limit');
      if (path === LAMBDA && tab === 'spiral') assert.equal(await page.isChecked('#show-lines'), true, 'lines start shown below the limit');
      const toggles = ['show-points', 'show-lines', 'show-strand1', 'show-strand2'];
      if (view === 'engine') toggles.push('size-by-dimension');
      for (const id of toggles) {
        for (let twice = 0; twice < 2; twice++) {
          await page.click(`#${id}`);
          await assertControlsSayWhatIsDrawn(view, `${where}, ${id} clicked ${twice + 1}×`);
        }
      }
      for (const size of [1, 7.5, 12]) {
        await setSlider('point-size', size);
        await assertControlsSayWhatIsDrawn(view, `${where}, point size ${size}`);
      }
      assert.equal(await page.textContent('#point-size-shown'), '12 px');
    });
  }
});

describe('every control and the read-out on screen', () => {
  for (const viewport of [VIEWPORT, SMALL_VIEWPORT]) {
    for (const tab of ['engine', 'spiral']) {
      test(`at ${viewport.width}x${viewport.height}, ${tab} tab`, async () => {
        await page.setViewportSize(viewport);
        await open(LAMBDA, tab);
        // Every control of the panel shown, with the panel not scrolled, lies inside the window.
        const outside = await page.evaluate(() => {
          const panelEl = document.getElementById('panel');
          panelEl.scrollTop = 0;
          const bad = [];
          for (const el of panelEl.querySelectorAll('input, button, select, summary, .open')) {
            if (el.offsetParent === null || el.closest('[hidden]') || (el.type === 'file')) continue;
            const r = el.getBoundingClientRect();
            if (r.bottom > window.innerHeight || r.right > window.innerWidth || r.top < 0) bad.push(`${el.id || el.textContent.trim()} at ${r.top}..${r.bottom}`);
          }
          return { bad, sideways: panelEl.scrollWidth > panelEl.clientWidth };
        });
        assert.deepEqual(outside.bad, [], `controls below the fold: ${outside.bad.join(', ')}`);
        assert.equal(outside.sideways, false, 'the panel scrolls sideways');
        // The reports: no line cut off; a long one scrolls inside its own box.
        await page.evaluate(() => { for (const d of document.querySelectorAll('#panel details')) d.open = true; });
        const reports = await page.evaluate(() => [...document.querySelectorAll('pre.report, #status, #start-shown')]
          .filter((el) => el.offsetParent !== null)
          .map((el) => ({ id: el.id, overflowX: getComputedStyle(el).overflowX, wider: el.scrollWidth > el.clientWidth + 1,
            right: el.getBoundingClientRect().right, panelRight: document.getElementById('panel').getBoundingClientRect().right })));
        for (const r of reports) {
          assert.ok(!r.wider || r.overflowX === 'auto' || r.overflowX === 'scroll', `${r.id} is cut off: ${JSON.stringify(r)}`);
          assert.ok(r.right <= r.panelRight + 0.5, `${r.id} runs past the panel: ${JSON.stringify(r)}`);
        }
        await page.evaluate(() => { for (const d of document.querySelectorAll('#panel details')) d.open = false; });
        // The read-out stands beside the pointer, inside the window.
        const box = await page.locator('#view canvas').boundingBox();
        const pts = await page.evaluate(() => window.viewerTest.screenPositions(1));
        let shown = null;
        for (let j = 0; j < pts.length / 2 && !shown; j += 3) {
          const x = pts[2 * j], y = pts[2 * j + 1];
          if (x < box.x + 10 || y < box.y + 10 || x > box.x + box.width - 10 || y > box.y + box.height - 10) continue;
          await page.mouse.move(x + 30, y + 30);
          await page.mouse.move(x, y);
          await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
          if (await page.evaluate(() => window.viewerTest.readout())) shown = { x, y, r: await page.locator('#readout').boundingBox() };
        }
        assert.ok(shown, 'some point reads out');
        const { x, y, r } = shown;
        assert.ok(r.x >= 0 && r.y >= 0 && r.x + r.width <= viewport.width && r.y + r.height <= viewport.height,
          `read-out at ${JSON.stringify(r)} in a ${viewport.width}x${viewport.height} window`);
        const gap = Math.max(r.x - x, x - (r.x + r.width), r.y - y, y - (r.y + r.height));
        assert.ok(gap >= 0 && gap <= 40, `read-out ${gap} px from the pointer at ${x}, ${y}: ${JSON.stringify(r)}`);
        await page.mouse.move(1, 1);
      });
    }
  }
  after(async () => { await page.setViewportSize(VIEWPORT); });
});

describe('Save PNG', () => {
  const cases = [
    ['the engine frames', LAMBDA, 'engine'],
    ['the spiral', LAMBDA, 'spiral'],
    ['a frames CSV', FRAMES_CSV, null],
  ];
  for (const [name, path, tab] of cases) {
    test(`${name}: the view's size and twice it, not blank, the name and the legend written in`, async () => {
      await open(path, tab);
      const box = await page.locator('#view canvas').boundingBox();
      for (const scale of [1, 2]) {
        const bytes = Buffer.from(await page.evaluate((s) => window.viewerTest.png(s), scale));
        writeFileSync(join(OUT, `saved_${tab || 'csv'}_${scale}x.png`), bytes);
        const img = decodePng(bytes);
        assert.equal(img.width, Math.round(box.width * scale), `width at ${scale}x`);
        assert.equal(img.height, Math.round(box.height * scale), `height at ${scale}x`);
        const stats = pixelStats(img);
        assert.ok(stats.colours > 20 && stats.differ > 0.01, `${name} at ${scale}x: ${JSON.stringify(stats)}`);
        // The caption: light text on the top-left box, as many rows as the legend has lines.
        const rows = (await page.evaluate(() => window.viewerTest.legend())).length;
        assert.ok(rows > 0, 'the view has a legend');
        const light = (x0, y0, x1, y1) => {
          let n = 0;
          for (let y = y0 * scale; y < y1 * scale; y++) {
            for (let x = x0 * scale; x < x1 * scale; x++) {
              const o = (y * img.width + x) * img.channels;
              if (img.data[o] > 200 && img.data[o + 1] > 200 && img.data[o + 2] > 200) n++;
            }
          }
          return n;
        };
        assert.ok(light(16, 10, 200, 30) > 20, `no name written at ${scale}x`);
        const legendTop = 28, legendBottom = 28 + 16 * rows;
        assert.ok(light(16, legendTop, 240, legendBottom) > 50 * scale, `no legend written at ${scale}x`);
      }
      // A genome's pictures are named after the tab they show; a CSV's after the CSV.
      const stem = path === LAMBDA ? `lambda_phage.${tab}` : 'lambda.frames';
      for (const [button, file] of [['#save-png', `${stem}.png`], ['#save-png-2x', `${stem}@2x.png`]]) {
        const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
        assert.equal(download.suggestedFilename(), file);
      }
    });
  }
});

describe('the drawn points\' colours', () => {
  test('are the legend\'s swatches, byte for byte', async () => {
    await open(LAMBDA, 'spiral');
    await page.uncheck('#show-lines');
    await setSlider('point-size', 12);
    await page.evaluate(() => window.viewerTest.render());
    const swatches = await page.evaluate(() => window.viewerTest.legend().filter((l) => l.color).map((l) => l.color));
    const rgb = swatches.map((c) => [1, 3, 5].map((k) => parseInt(c.slice(k, k + 2), 16)));
    const img = decodePng(await page.locator('#view canvas').screenshot());
    // Every colour that covers a share of the points is a swatch's; the background is not counted.
    const tally = new Map();
    let lit = 0;
    for (let o = 0; o < img.data.length; o += img.channels) {
      const px = [img.data[o], img.data[o + 1], img.data[o + 2]];
      if (Math.abs(px[0] - 0x10) + Math.abs(px[1] - 0x14) + Math.abs(px[2] - 0x18) <= 3) continue;
      lit++;
      const key = px.join();
      tally.set(key, (tally.get(key) || 0) + 1);
    }
    const common = [...tally].filter(([, n]) => n > lit / 100).map(([k]) => k.split(',').map(Number));
    assert.ok(common.length >= 3, `only ${common.length} colours drawn`);
    for (const px of common) {
      assert.ok(rgb.some((c) => c.every((v, k) => Math.abs(v - px[k]) <= 1)),
        `drawn rgb(${px}) is no swatch's: ${swatches.join(' ')}`);
    }
    await page.check('#show-lines');
  });
});

describe('coordinates at the edge of what the view draws', () => {
  // Lambda's first 200 points with two more at opposite corners of a box m in size each way.
  function cornersCsv(name, m) {
    const lines = readFileSync(SPIRAL_CSV, 'latin1').split('\n').slice(0, 401);
    const corner = (strand, sign) => `${strand},200,${sign}${m},${sign}${m},${sign}${m},0.000000,1.000000e+00,0,A,Point`;
    const path = join(OUT, name);
    writeFileSync(path, [lines[0], ...lines.filter((l) => l.startsWith('1,')), corner(1, '-'),
      ...lines.filter((l) => l.startsWith('2,')), corner(2, '')].join('\n') + '\n');
    return path;
  }
  // Pixels lit outside the legend's corner.
  async function litPixels() {
    await page.evaluate(() => window.viewerTest.render());
    const img = decodePng(await page.locator('#view canvas').screenshot());
    const legend = await page.locator('#legend').boundingBox();
    const view = await page.locator('#view canvas').boundingBox();
    let lit = 0;
    for (let y = 0; y < img.height; y++) {
      for (let x = 0; x < img.width; x++) {
        if (x + view.x <= legend.x + legend.width && y + view.y <= legend.y + legend.height) continue;
        const o = (y * img.width + x) * img.channels;
        if (Math.abs(img.data[o] - 0x10) + Math.abs(img.data[o + 1] - 0x14) + Math.abs(img.data[o + 2] - 0x18) > 3) lit++;
      }
    }
    return lit;
  }

  test('a box of 1e37 each way is drawn; a coordinate just past it is refused with its line', async () => {
    await open(cornersCsv('corners_1e37.csv', '1e37'));
    assert.ok(await litPixels() > 0, 'the view is blank at 1e37');
    await page.setInputFiles('#file', []);
    await page.setInputFiles('#file', cornersCsv('corners_past.csv', '1.000001e37'));
    await page.waitForFunction(() => !window.viewerState.loading && window.viewerState.error);
    assert.equal(await page.evaluate(() => window.viewerState.error),
      'line 202: x: -1.000001e37 is beyond the largest coordinate the view draws (1e37 in size)');
  });
});

describe('go to a base', () => {
  test('on the engine tab the frames start there and its vertex reads out', async () => {
    await open(LAMBDA, 'engine');
    for (const position of [12345, 0, 48501]) {
      await page.fill('#goto-position', String(position));
      await page.click('#goto-run');
      await page.waitForFunction((p) => window.viewerState.drawnStart === p && window.viewerTest.pinned(), position);
      assert.equal(Number(await page.inputValue('#position')), position);
      const text = await page.evaluate(() => window.viewerTest.readout());
      assert.match(text, new RegExp(`^position\\s+${position.toLocaleString('en-US')} \\(start`, 'm'), text);
      assert.match(await page.textContent('#start-shown'), new RegExp(`^start ${position.toLocaleString('en-US')} of`));
    }
  });

  test('on the spiral its point is marked, in the middle of the view, and reads out', async () => {
    await open(LAMBDA, 'spiral');
    const box = await page.locator('#view canvas').boundingBox();
    for (const position of [1000, 0, 48501]) {
      await page.fill('#goto-position', String(position));
      await page.click('#goto-run');
      await page.waitForFunction((p) => { const x = window.viewerTest.pinned(); return x && x.index === p; }, position);
      // The camera's new view is on screen once the next picture is begun.
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const got = await page.evaluate((p) => ({ pinned: window.viewerTest.pinned(), at: window.viewerTest.screenPositionOf(p, 1),
        mark: window.viewerTest.mark('pin'), text: window.viewerTest.readout() }), position);
      assert.deepEqual(got.pinned, { set: 0, index: position });
      assert.ok(got.mark, 'the point is marked');
      assert.ok(Math.abs(got.at.x - (box.x + box.width / 2)) < 2 && Math.abs(got.at.y - (box.y + box.height / 2)) < 2,
        `point ${position} at ${got.at.x}, ${got.at.y}; the view's middle ${box.x + box.width / 2}, ${box.y + box.height / 2}`);
      assert.match(got.text, new RegExp(`^index\\s+${position}$`, 'm'), got.text);
      assert.match(got.text, /^strand\s+1$/m, got.text);
    }
  });

  test('a position past the end, or no number, is refused with a message beside the summary', async () => {
    const cases = [
      // Read against the genome's records, as record:position or a base index.
      ['spiral', '48502', 'go to base: base index 48,502 is past the end: the joined sequence holds 48,502 bases, indices 0 to 48,501'],
      ['engine', '48502', 'go to base: base index 48,502 is past the end: the engine\'s sequence holds 48,502 bases, indices 0 to 48,501'],
      ['engine', '', 'go to base: type a base: record:position (from 1), or a base index (from 0)'],
      ['engine', 'nowhere:5', 'go to base: no record is named \'nowhere\' (this file\'s record is gi|9626243|ref|NC_001416.1|)'],
    ];
    for (const [tab, text, message] of cases) {
      await open(LAMBDA, tab);
      const summary = await page.textContent('#status-text');
      assert.match(summary, /^lambda_phage\.fasta\n/);
      await page.fill('#goto-position', text);
      await page.click('#goto-run');
      assert.equal(await page.textContent('#status-note'), message);
      assert.equal(await page.isVisible('#status-note'), true);
      assert.equal(await page.textContent('#status-text'), summary, 'the summary stays');
      // A base that can be gone to clears the note.
      await page.fill('#goto-position', '7');
      await page.click('#goto-run');
      assert.equal(await page.isVisible('#status-note'), false);
      assert.equal(await page.textContent('#status-text'), summary);
    }
  });
});

describe('Save CSV', () => {
  test('names the file after the genome', async () => {
    const names = await page.evaluate(async () => {
      const { spiralCsvName } = await import('./js/app/session.js');
      return [
        'lambda_phage.fasta', 'x.FA', 'a.b.fna', 'genome.fasta.txt', 'g.ffn', 'g.faa', 'g.frn', 'g.fas', 'g.seq',
        'noext', '', null, 'y.csv', '.fasta',
      ].map((n) => [n, spiralCsvName(n)]);
    });
    assert.deepEqual(names, [
      ['lambda_phage.fasta', 'lambda_phage.spiral.csv'], ['x.FA', 'x.spiral.csv'], ['a.b.fna', 'a.b.spiral.csv'],
      ['genome.fasta.txt', 'genome.fasta.spiral.csv'], ['g.ffn', 'g.spiral.csv'], ['g.faa', 'g.spiral.csv'],
      ['g.frn', 'g.spiral.csv'], ['g.fas', 'g.spiral.csv'], ['g.seq', 'g.spiral.csv'],
      ['noext', 'noext.spiral.csv'], ['', 'genome.spiral.csv'], [null, 'genome.spiral.csv'],
      ['y.csv', 'y.csv.spiral.csv'], ['.fasta', 'genome.spiral.csv'],
    ]);
  });

  test('shows a progress bar while it writes, and offers NAME.spiral.csv', async () => {
    await open(BIG_FASTA, 'spiral');
    await page.evaluate(() => {
      window.barSeen = [];
      const bar = document.getElementById('save-progress');
      new MutationObserver(() => window.barSeen.push({ hidden: bar.hidden, value: bar.value }))
        .observe(bar, { attributes: true });
    });
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: 180000 }), page.click('#save-csv')]);
    assert.equal(download.suggestedFilename(), 'big.spiral.csv');
    const seen = await page.evaluate(() => window.barSeen);
    assert.ok(seen.some((s) => !s.hidden), `the bar never showed: ${JSON.stringify(seen.slice(0, 5))}`);
    assert.equal(await page.isHidden('#save-progress'), true, 'the bar hides when done');
    assert.deepEqual(pageErrors, []);
  });
});
