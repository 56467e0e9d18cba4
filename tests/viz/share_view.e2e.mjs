// A view that can be shared, in headless Chromium (node --test) on the built site: a view set and
// its link copied opens again, in a new page given the same file, with the same tab, count,
// layers, point size, base marked and camera (to the last bit), record shown alone, colouring and
// track window, feature gone to (once its annotation is opened too) and the same picture; a file
// of the same name and size but other bytes is told apart and opens as it would without the
// link; back and forward walk the bases gone to and the records chosen; hostile or broken
// fragments give the defaults. On lambda, the two chromosomes of V. cholerae (the example_genomes
// fixture) and the Prokka assembly of any2fasta-examples with its GFF3 (fetched, never installed).
//   VIEWER_SITE            the built site (default build/viewer)
//   VIZ_OUT                where scratch files go (default: a temporary directory)
//   HELIX_EXAMPLE_GENOMES  the example_genomes fixture's genomes (NAME.fasta.gz)
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { ROOT, openTestPage, VIEWPORT } from './browser.mjs';
import { test } from './page_test.mjs';

const SITE = resolve(process.env.VIEWER_SITE || join(ROOT, 'build', 'viewer'));
const LAMBDA = join(ROOT, 'data', 'lambda_phage.fasta');
const OUT = mkdtempSync(join(process.env.VIZ_OUT ? resolve(process.env.VIZ_OUT) : tmpdir(), 'share-view-'));
// lambda with one base changed: the same name and size, other bytes.
const OTHER = join(OUT, 'other', 'lambda_phage.fasta');
const VIEW_CLIP = { x: 0, y: 0, width: VIEWPORT.width - 300, height: VIEWPORT.height };
const GENOMES = process.env.HELIX_EXAMPLE_GENOMES || join(ROOT, 'build', 'example_genomes', 'genomes');
const VCHOLERAE = join(GENOMES, 'vcholerae_o395.fasta.gz');
// Two records of one name, told apart by their place.
const TWINS = join(OUT, 'twins.fasta');
// The Prokka assembly's contigs (its GFF3's ##FASTA part) and the GFF3 itself.
const EXAMPLES = join(process.env.VIZ_OUT ? resolve(process.env.VIZ_OUT) : join(ROOT, 'build'), 'debian_examples');
const PROKKA_GFF = join(EXAMPLES, 'any2fasta-examples/usr/share/doc/any2fasta/examples/test.gff.gz');
const CONTIGS = join(OUT, 'prokka_contigs.fasta');
let skipProkka = false;

let viewer, base;

before(async () => {
  assert.ok(existsSync(join(SITE, 'velkor-wasm', 'velkor.wasm')), `no built site in ${SITE}`);
  const text = readFileSync(LAMBDA, 'latin1');
  const at = text.indexOf('\n', 0) + 10;
  mkdirSync(join(OUT, 'other'), { recursive: true });
  writeFileSync(OTHER, text.slice(0, at) + (text[at] === 'A' ? 'C' : 'A') + text.slice(at + 1), 'latin1');
  const line = (seed) => Array.from({ length: 60 }, (_, i) => 'ACGT'[(i * seed + (i >> 3)) & 3]).join('');
  const lines = (seed, n) => `${line(seed)}\n`.repeat(n);
  writeFileSync(TWINS, `>twin first\n${lines(3, 50)}>twin second\n${lines(5, 80)}>single\n${lines(7, 20)}`);
  const fetched = spawnSync('bash', [join(ROOT, 'tests', 'fetch_debian_examples.sh'), EXAMPLES, 'any2fasta-examples'], { encoding: 'utf8' });
  skipProkka = fetched.status === 77 ? fetched.stdout.trim() : false;
  assert.ok(skipProkka || fetched.status === 0, `fetching any2fasta-examples failed: ${fetched.stdout}${fetched.stderr}`);
  if (!skipProkka) {
    const gff = gunzipSync(readFileSync(PROKKA_GFF)).toString('latin1');
    writeFileSync(CONTIGS, gff.slice(gff.indexOf('\n', gff.indexOf('##FASTA')) + 1), 'latin1');
  }
  viewer = await openTestPage(SITE);
  base = `http://127.0.0.1:${viewer.server.address().port}/?test`;
  await viewer.page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(base).origin });
});

after(async () => {
  if (viewer) await viewer.close();
});

// A new page of the same browser at url: {page, errors}.
async function newPage(url) {
  const page = await viewer.browser.newPage({ viewport: VIEWPORT });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  await page.waitForFunction(() => window.viewerState && window.viewerTest);
  return { page, errors };
}

// Opens path through the page's FASTA input and waits for its view, restored from a link or not.
async function open(page, path) {
  await page.setInputFiles('#fasta-file', path);
  await page.waitForFunction(() => !window.viewerState.loading && (window.viewerState.ready || window.viewerState.error),
    null, { timeout: 180000 });
  await page.waitForFunction(() => window.viewerState.pickReady && !window.viewerTest.restoringView()
    && window.viewerTest.viewFragment() !== '', null, { timeout: 180000 });
  assert.equal(await page.evaluate(() => window.viewerState.error), null);
}

// What a view is: the controls, the spiral's count field, the camera, the base marked, the note,
// the record shown, the colouring (its control, its track's figures, the window field, the
// legend) and the feature highlighted.
async function viewOf(page) {
  await page.mouse.move(VIEWPORT.width - 10, VIEWPORT.height - 10);  // no point under the pointer
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const t = window.viewerState.tracks;
    const r = window.viewerTest.records();
    return {
      controls: window.viewerTest.controls(),
      count: $('spiral-count').value,
      camera: window.viewerTest.camera(),
      pinned: window.viewerTest.pinned(),
      mark: window.viewerTest.mark('pin'),
      readout: window.viewerTest.readout(),
      fragment: window.viewerTest.viewFragment(),
      record: r && { chosen: r.chosen, names: r.records.map((x) => x.name) },
      points: window.viewerState.points,
      colouring: { by: $('colour-by').value, state: window.viewerState.colouring, window: $('track-window').value,
        tracks: t && { name: t.name, window: t.window, min: t.min, max: t.max, origin: t.origin, terminus: t.terminus },
        legend: $('legend').textContent },
      feature: { highlighted: window.viewerTest.highlighted(), gone: $('feature-gone').textContent },
    };
  });
}

// The view's picture, the read-out box aside: its text is in viewOf, and where it stands can
// differ by a fraction of a pixel with the way the view came to its camera (seen on the engine's
// tab: one level in 8 pixels of the box's edge).
async function picture(page) {
  await page.mouse.move(VIEWPORT.width - 10, VIEWPORT.height - 10);  // no point under the pointer
  await page.evaluate(() => window.viewerTest.render());
  // Drawn again at once: the parts a picture is drawn in grow with the GPU's times on the
  // pictures before, and where points overlap their order shows.
  await page.evaluate(() => window.viewerTest.renderAtOnce());
  await page.$eval('#readout', (el) => { el.style.visibility = 'hidden'; });
  const png = await page.screenshot({ clip: VIEW_CLIP });
  await page.$eval('#readout', (el) => { el.style.visibility = ''; });
  return png;
}

// The two pictures are the same bytes; else both are kept in OUT to look at.
function samePicture(shared, restored, what) {
  if (shared.equals(restored)) return;
  const stem = join(OUT, what.replace(/\W+/g, '_'));
  writeFileSync(`${stem}.shared.png`, shared);
  writeFileSync(`${stem}.restored.png`, restored);
  assert.fail(`${what}: the restored picture differs (${stem}.*.png)`);
}

async function setSlider(page, id, value) {
  await page.$eval(`#${id}`, (el, v) => { el.value = String(v); el.dispatchEvent(new Event('input', { bubbles: true })); }, value);
}

async function gotoBase(page, position) {
  await page.fill('#goto-position', String(position));
  await page.click('#goto-run');
  await page.waitForFunction((p) => window.viewerTest.pinned() && window.location.hash.includes(`mark=${p}`), position);
}

async function drag(page, dx, dy) {
  await page.mouse.move(400, 400);
  await page.mouse.down();
  await page.mouse.move(400 + dx, 400 + dy, { steps: 6 });
  await page.mouse.up();
}

function statusOf(page) {
  return page.evaluate(() => ({ text: document.getElementById('status-text').textContent,
    note: document.getElementById('status-note').hidden ? null : document.getElementById('status-note').textContent }));
}

let shared = null;  // {link, view, png} of the view set on the first page

test('a view set and its link copied opens again exactly with the same file', async () => {
  const { page } = viewer;
  await page.check('#tab-spiral');
  await open(page, LAMBDA);
  await page.fill('#spiral-count', '30000');
  await page.click('#spiral-run');
  await page.waitForFunction(() => window.viewerState.spiral && window.viewerState.spiral.count === 30000
    && window.viewerState.pickReady, null, { timeout: 180000 });
  await page.uncheck('#show-lines');
  await page.uncheck('#show-strand2');
  await setSlider(page, 'point-size', 4.5);
  await gotoBase(page, 12345);
  await drag(page, 70, 35);
  await page.mouse.wheel(0, -200);
  await page.click('#copy-link');
  const link = await page.evaluate(() => navigator.clipboard.readText());
  const view = await viewOf(page);
  assert.equal(new URL(link).hash, view.fragment);
  assert.match(view.fragment, /^#v=1&file=lambda_phage\.fasta&size=\d+&sha=[0-9a-f]{16}&tab=spiral&n=30000&layers=points,s1&pt=4\.5&mark=12345&cam=[-0-9.e,]+$/);
  assert.deepEqual(view.controls, { tab: 'spiral', points: true, lines: false, strands: [true, false], size: 4.5, byDimension: true });
  shared = { link, view, png: await picture(page) };

  const other = await newPage(link);
  const status = await statusOf(other.page);
  assert.match(status.text, /lambda_phage\.fasta \([\d,]+ bytes\): open that file/);
  await open(other.page, LAMBDA);
  const restored = await viewOf(other.page);
  assert.deepEqual(restored, view);
  samePicture(shared.png, await picture(other.page), 'the spiral');
  assert.deepEqual(other.errors, []);
  await other.page.close();
});

test('the engine tab\'s view opens again exactly: where its frames start, the mark on them, the camera', async () => {
  const waitStart = (page, not) => page.waitForFunction((n) => window.viewerState.drawnStart >= 0
    && window.viewerState.drawnStart !== n, not);
  const cases = [
    ['a base gone to, then a frame on', /&tab=engine&layers=lines,s1,s2&pt=9&mark=(\d+)&cam=/, async (page) => {
      await gotoBase(page, 7000);
      await page.click('#step');
      await waitStart(page, 7000);
    }],
    ['the start slider moved', /&tab=engine&layers=lines,s1,s2&pt=9&start=(\d+)&cam=/, async (page) => {
      await setSlider(page, 'position', 3000);
      await waitStart(page, 0);
    }],
  ];
  for (const [what, shape, set] of cases) {
    const { page, errors } = await newPage(base);
    await page.check('#tab-engine');
    await open(page, LAMBDA);
    await page.uncheck('#show-points');
    await setSlider(page, 'point-size', 9);
    await set(page);
    await drag(page, -50, -30);
    const view = await viewOf(page);
    const start = await page.evaluate(() => window.viewerState.drawnStart);
    assert.equal(view.fragment.match(shape)?.[1], String(start), `${what}: ${view.fragment}`);
    const png = await picture(page);
    const link = (await page.evaluate(() => window.viewerTest.copyLink())).link;
    await page.close();

    const other = await newPage(link);
    await open(other.page, LAMBDA);
    assert.deepEqual(await viewOf(other.page), view, what);
    assert.equal(await other.page.evaluate(() => window.viewerState.drawnStart), start, what);
    samePicture(png, await picture(other.page), what);
    assert.deepEqual([...errors, ...other.errors], [], what);
    await other.page.close();
  }
});

test('a file of the same name and size but other bytes says so and opens with the defaults', async () => {
  assert.ok(shared, 'the first test made the link');
  const plain = await newPage(base);
  await open(plain.page, OTHER);
  const defaults = await viewOf(plain.page);
  await plain.page.close();

  const linked = await newPage(shared.link);
  await open(linked.page, OTHER);
  const view = await viewOf(linked.page);
  assert.deepEqual({ ...view, fragment: null }, { ...defaults, fragment: null });
  assert.equal(view.controls.tab, 'engine');
  assert.notEqual(view.fragment.match(/sha=\w+/)[0], shared.view.fragment.match(/sha=\w+/)[0]);
  const status = await statusOf(linked.page);
  assert.match(status.note, /the link's view is of lambda_phage\.fasta \([\d,]+ bytes\); this file is another/);
  assert.deepEqual(linked.errors, []);
  await linked.page.close();
});

test('Copy link shows the link selected where the clipboard is not allowed', async () => {
  const { page } = viewer;
  await page.evaluate(() => { navigator.clipboard.writeText = () => Promise.reject(new DOMException('denied', 'NotAllowedError')); });
  await page.click('#copy-link');
  const shown = await page.evaluate(() => {
    const f = document.getElementById('share-link');
    return { hidden: f.hidden, value: f.value, selected: f.selectionStart === 0 && f.selectionEnd === f.value.length,
      focused: document.activeElement === f };
  });
  assert.deepEqual(shown, { hidden: false, value: `${base}${await page.evaluate(() => window.viewerTest.viewFragment())}`,
    selected: true, focused: true });
});

test('back and forward walk the bases gone to', async () => {
  const { page, errors } = await newPage(base);
  await page.check('#tab-spiral');
  await open(page, LAMBDA);
  const start = await viewOf(page);
  assert.equal(start.pinned, null);
  await gotoBase(page, 100);
  const first = await viewOf(page);
  await drag(page, -40, 20);  // the camera moved after the first base: the entry keeps it
  const moved = await viewOf(page);
  await gotoBase(page, 20000);
  const second = await viewOf(page);
  assert.notDeepEqual(moved.camera, first.camera);

  const arrive = async (want) => {
    await page.waitForFunction((f) => window.location.hash === f && !window.viewerTest.restoringView()
      && window.viewerTest.viewFragment() === f, want.fragment, { timeout: 30000 });
    const view = await viewOf(page);
    assert.deepEqual(view, want);
  };
  await page.goBack();
  await arrive(moved);
  await page.goBack();
  await arrive(start);
  await page.goForward();
  await arrive(moved);
  await page.goForward();
  await arrive(second);
  assert.equal(second.pinned.index, 20000);

  // Another file opened, a step back is a view of the file before: it waits for that file.
  await open(page, OTHER);
  await page.goBack();
  await page.waitForFunction(() => !document.getElementById('status-note').hidden);
  assert.match((await statusOf(page)).note, /This link shows a view of lambda_phage\.fasta \([\d,]+ bytes\): open that file/);
  await open(page, LAMBDA);
  assert.deepEqual(await viewOf(page), second);
  assert.deepEqual(errors, []);
  await page.close();
});

test('hostile or broken fragments give the defaults without errors', async () => {
  assert.ok(shared, 'the first test made the link');
  const id = shared.view.fragment.match(/file=[^&]+&size=\d+&sha=[0-9a-f]+/)[0];
  const plain = await newPage(base);
  await open(plain.page, LAMBDA);
  const defaults = await viewOf(plain.page);
  await plain.page.close();

  const cases = [
    ['camera past the bounds', `v=1&${id}&cam=1e400,0,0,0,0,0`],
    ['camera of NaN', `v=1&${id}&cam=NaN,NaN,NaN,NaN,NaN,NaN`],
    ['camera of five numbers', `v=1&${id}&cam=1,2,3,4,5`],
    ['camera at its target', `v=1&${id}&cam=1,2,3,1,2,3`],
    ['camera in hex', `v=1&${id}&cam=0x10,1,1,0,0,0`],
    ['huge point size', `v=1&${id}&pt=1e308`],
    ['point size between steps', `v=1&${id}&pt=4.25`],
    ['point size of Infinity', `v=1&${id}&pt=Infinity`],
    ['huge base', `v=1&${id}&mark=99999999999999999999`],
    ['negative base', `v=1&${id}&mark=-1`],
    ['base past the genome', `v=1&${id}&mark=9999999`],
    ['script as the tab', `v=1&${id}&tab=%3Cscript%3Ealert(1)%3C%2Fscript%3E`],
    ['the tab given twice', `v=1&${id}&tab=spiral&tab=spiral`],
    ['a layer twice', `v=1&${id}&layers=points,points`],
    ['an unknown layer', `v=1&${id}&layers=points,evil`],
    ['huge count', `v=1&${id}&tab=zzz&n=99999999999`],
    ['unknown keys', `v=1&${id}&__proto__=1&constructor=x&foo=bar`],
    ['another version', `v=2&${id}&tab=spiral&pt=12`],
    ['no version', `${id}&tab=spiral&pt=12`],
    ['very long', `v=1&${id}&pt=12&x=${'A'.repeat(100000)}`],
    ['a path as the file', `v=1&file=..%2F..%2Fetc%2Fpasswd&size=48502&sha=0000000000000000&tab=spiral`],
    ['a URL as the file', `v=1&file=https:%2F%2Fexample.org%2Fx.fa&size=1&sha=0000000000000000&pt=12`],
    ['a broken escape', `v=1&${id}&tab=%E0%A4%A&pt=%`],
    ['no key', `v=1&${id}&=spiral&&&===`],
    ['an unknown colouring', `v=1&${id}&colour=evil`],
    ['a colouring of the prototype', `v=1&${id}&colour=__proto__`],
    ['a colouring in capitals', `v=1&${id}&colour=GC_SKEW`],
    ['a window of 0', `v=1&${id}&win=0`],
    ['a window past the genome', `v=1&${id}&win=48503`],
    ['a negative window', `v=1&${id}&win=-5`],
    ['a window in exponent', `v=1&${id}&win=1e3`],
    ['a window of a fraction', `v=1&${id}&win=10.5`],
    ['a record named with control letters', `v=1&${id}&record=%01x`],
    ['a record\'s place alone', `v=1&${id}&record_i=0`],
    ['a feature of two numbers', `v=1&${id}&feat=1,2`],
    ['a feature ending before it starts', `v=1&${id}&feat=0,10,5,CDS`],
    ['a feature of no type', `v=1&${id}&feat=0,1,10,`],
    ['a feature at a negative place', `v=1&${id}&feat=-1,1,10,CDS`],
    ['a feature\'s ID alone', `v=1&${id}&feat_id=BAC_00001`],
    ['an annotation named by a path', `v=1&${id}&ann=..%2F..%2Fetc%2Fpasswd&colour=evil`],
    ['an annotation alone', `v=1&${id}&ann=test.gff.gz`],
  ];
  for (const [what, fragment] of cases) {
    const { page, errors } = await newPage(`${base}#${fragment}`);
    await open(page, LAMBDA);
    const view = await viewOf(page);
    assert.deepEqual(view, defaults, what);
    assert.equal((await statusOf(page)).note, null, what);
    assert.deepEqual(errors, [], what);
    await page.close();
  }
});

// The view a file opens with, and its identity as a link writes it.
async function plainView(path, tab = 'engine') {
  const { page } = await newPage(base);
  if (tab !== 'engine') await page.check(`#tab-${tab}`);
  await open(page, path);
  const view = await viewOf(page);
  await page.close();
  return { view, id: view.fragment.match(/file=[^&]+&size=\d+&sha=[0-9a-f]+/)[0] };
}

// The view of what is shown is drawn and (unless the camera moved since) is the history's entry.
function settledView(page, { entry = true } = {}) {
  return page.waitForFunction((e) => !window.viewerState.loading && window.viewerState.ready && window.viewerState.pickReady
    && !window.viewerTest.restoringView() && (!e || window.viewerTest.viewFragment() === window.location.hash), entry,
  { timeout: 180000 });
}

// Chooses record k (null: the whole file) in the records' list as the user does.
async function chooseRecord(page, k) {
  await page.$eval('#records-panel', (d) => { d.open = true; });  // folded until asked for
  await page.click(k === null ? '#records-whole' : `#records-list li[data-record="${k}"]`);
  await page.waitForFunction((want) => window.viewerTest.records().chosen === want, k);
  await settledView(page);
}

async function spiralCount(page, n) {
  await page.fill('#spiral-count', String(n));
  await page.click('#spiral-run');
  await page.waitForFunction((c) => window.viewerState.spiral && window.viewerState.spiral.count === c
    && window.viewerState.pickReady, n, { timeout: 180000 });
}

// Colour by id, with the track window's field set to window first.
async function colourBy(page, id, window = '') {
  await page.fill('#track-window', window);
  await page.selectOption('#colour-by', id);
  await page.waitForFunction((v) => window.viewerState.colouring === v || (v.startsWith('feature') && document.getElementById('colour-by').value === v),
    id, { timeout: 60000 });
  await page.evaluate(() => window.viewerTest.render());
}

// Opens an annotation through its control and waits for it on the genome shown.
async function openAnnotation(page, path) {
  const before = await page.evaluate(() => (window.viewerState.annotation ? window.viewerState.annotation.serial : 0));
  await page.setInputFiles('#annotation-file', path);
  await page.waitForFunction((b) => {
    const a = window.viewerState.annotation;
    return a && a.serial > b && !window.viewerState.loading && a.records > 0 && !window.viewerTest.restoringView();
  }, before, { timeout: 180000 });
}

test('a link with a record, a colouring and its window, a feature gone to: each opens again exactly', async (t) => {
  const cases = [
    // The count asked for the record is drawn for it again as the link chooses it.
    { what: 'the second of two records of one name, 2,000 points of it', file: TWINS, count: '',
      shape: /&tab=spiral&n=2000&.*&cam=[^&]+&record_i=1&record=twin$/,
      async set(page) { await chooseRecord(page, 1); await spiralCount(page, 2000); } },
    { what: 'chromosome II of V. cholerae alone on the engine\'s tab, a base marked', file: VCHOLERAE, tab: 'engine', count: '',
      shape: /&tab=engine&layers=[^&]+&pt=[^&]+&mark=777&cam=[^&]+&record=[^&]+$/,
      async set(page) { await chooseRecord(page, 1); await gotoBase(page, 777); } },
    { what: 'GC skew in a window of 500 bases', file: LAMBDA, count: '',
      shape: /&cam=[^&]+&win=500&colour=gc_skew$/,
      async set(page) { await colourBy(page, 'gc_skew', '500'); } },
    { what: 'a feature gone to on a Prokka contig, coloured by feature strand', file: CONTIGS, annotation: PROKKA_GFF, count: '',
      shape: /&mark=325&cam=[^&]+&ann=test\.gff\.gz&colour=feature-strand&feat_id=BAC_00001&feat=0,325,1240,CDS$/,
      async set(page) {
        await openAnnotation(page, PROKKA_GFF);
        assert.equal(await page.evaluate(() => window.viewerTest.goToFirst('dmlR_1')), 2 * 915);
        await colourBy(page, 'feature-strand');
      } },
  ];
  for (const c of cases) {
    if (c.annotation && skipProkka) { t.diagnostic(`${c.what}: ${skipProkka}`); continue; }
    const { page, errors } = await newPage(base);
    await page.check(`#tab-${c.tab || 'spiral'}`);
    await page.$eval('#spiral-count', (el, n) => { el.value = n; }, c.count);  // hidden until a spiral is shown
    await open(page, c.file);
    await c.set(page);
    await drag(page, 30, -20);
    await settledView(page, { entry: false });
    const view = await viewOf(page);
    assert.match(view.fragment, c.shape, c.what);
    const png = await picture(page);
    const link = (await page.evaluate(() => window.viewerTest.copyLink())).link;
    await page.close();

    const other = await newPage(link);
    await open(other.page, c.file);
    if (c.annotation) {
      // The link names the annotation it cannot carry: the status asks for it, and once it is
      // opened the colouring and the feature are as they were.
      assert.match((await statusOf(other.page)).note,
        /the link's colouring by feature strand needs the annotation test\.gff\.gz: open it to see it; the link's feature CDS BAC_00001 at 326\.\.1240 needs the annotation test\.gff\.gz/);
      await openAnnotation(other.page, c.annotation);
    }
    await settledView(other.page);
    assert.deepEqual(await viewOf(other.page), view, c.what);
    samePicture(png, await picture(other.page), c.what);
    assert.deepEqual([...errors, ...other.errors], [], c.what);
    await other.page.close();
  }
});

test('an annotation of another name than the link\'s is told apart, and its colouring and feature are left unset', async (t) => {
  if (skipProkka) return t.skip(skipProkka);
  const plain = await plainView(CONTIGS, 'spiral');
  const { page, errors } = await newPage(`${base}#v=1&${plain.id}&tab=spiral&ann=other.gff&colour=feature-strand&feat=0,325,1240,CDS`);
  await open(page, CONTIGS);
  await openAnnotation(page, PROKKA_GFF);
  const view = await viewOf(page);
  assert.equal(view.colouring.by, 'feature-type');  // as a newly opened annotation colours
  assert.equal(view.feature.highlighted, 0);
  assert.match((await statusOf(page)).note,
    /the link's colouring by feature strand and feature CDS at 326\.\.1240 is of the annotation other\.gff; the one open is test\.gff\.gz: not shown/);
  assert.deepEqual(errors, []);
  await page.close();
});

test('links whose record, colouring or feature this file or page does not have say so and open with the defaults', async () => {
  const lambda = await plainView(LAMBDA);
  const twins = await plainView(TWINS);
  const cases = [
    [lambda, 'a record not in the file', 'record=chr9', /^the link's record chr9 is not in this file: the whole file is shown$/],
    [twins, 'a name two records share, without its place', 'record=twin', /^2 records are named twin and the link does not say which/],
    [twins, 'a place of another name', 'record=twin&record_i=2', /^2 records are named twin and the link does not say which/],
    [lambda, 'a colouring by feature, no annotation named', 'colour=feature-type', /^the link's colouring by feature type needs an annotation: open it to see it$/],
    [lambda, 'a feature of an annotation not open', 'ann=x.gff&feat=0,1,10,CDS', /^the link's feature CDS at 2\.\.10 needs the annotation x\.gff: open it to see it$/],
  ];
  for (const [plain, what, parts, note] of cases) {
    const { page, errors } = await newPage(`${base}#v=1&${plain.id}&${parts}`);
    await open(page, plain === lambda ? LAMBDA : TWINS);
    assert.deepEqual(await viewOf(page), plain.view, what);
    assert.match((await statusOf(page)).note || '', note, what);
    assert.deepEqual(errors, [], what);
    await page.close();
  }
});

test('back and forward walk the records chosen', async () => {
  const { page, errors } = await newPage(base);
  await page.check('#tab-engine');
  await open(page, VCHOLERAE);
  const whole = await viewOf(page);
  await chooseRecord(page, 1);
  const second = await viewOf(page);
  await chooseRecord(page, 0);
  const first = await viewOf(page);
  assert.deepEqual([whole.record.chosen, second.record.chosen, first.record.chosen], [null, 1, 0]);
  assert.match(second.fragment, /&record=[^&]+$/);

  const arrive = async (want) => {
    await page.waitForFunction((f) => window.location.hash === f, want.fragment, { timeout: 30000 });
    await settledView(page);
    assert.deepEqual(await viewOf(page), want);
  };
  await page.goBack();
  await arrive(second);
  await page.goBack();
  await arrive(whole);
  await page.goForward();
  await arrive(second);
  await page.goForward();
  await arrive(first);
  assert.deepEqual(errors, []);
  await page.close();
});

test('back and forward walk the features gone to', async (t) => {
  if (skipProkka) return t.skip(skipProkka);
  const { page, errors } = await newPage(base);
  await page.check('#tab-spiral');
  await open(page, CONTIGS);
  await openAnnotation(page, PROKKA_GFF);
  const start = await viewOf(page);
  const views = [];
  for (const name of ['dmlR_1', 'BAC_00010']) {
    assert.ok(await page.evaluate((q) => window.viewerTest.goToFirst(q), name) > 0, name);
    await settledView(page);
    views.push(await viewOf(page));
  }
  assert.match(views[0].fragment, /&feat_id=BAC_00001&feat=0,325,1240,CDS$/);
  assert.match(views[1].fragment, /&feat_id=BAC_00010&feat=\d+,\d+,\d+,\w+$/);

  const arrive = async (want) => {
    await page.waitForFunction((f) => window.location.hash === f, want.fragment, { timeout: 30000 });
    await settledView(page);
    assert.deepEqual(await viewOf(page), want);
  };
  await page.goBack();
  await arrive(views[0]);
  await page.goBack();
  await arrive(start);
  assert.equal(start.feature.highlighted, 0);
  await page.goForward();
  await arrive(views[0]);
  await page.goForward();
  await arrive(views[1]);
  assert.deepEqual(errors, []);
  await page.close();
});
