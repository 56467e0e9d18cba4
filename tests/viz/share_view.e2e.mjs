// A view that can be shared, in headless Chromium (node --test) on the built site: a view set and
// its link copied opens again, in a new page given the same file, with the same tab, count,
// layers, point size, base marked and camera (to the last bit) and the same picture; a file of
// the same name and size but other bytes is told apart and opens as it would without the link;
// back and forward walk the bases gone to; hostile or broken fragments give the defaults.
//   VIEWER_SITE  the built site (default build/viewer)
//   VIZ_OUT      where scratch files go (default: a temporary directory)
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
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

let viewer, base;

before(async () => {
  assert.ok(existsSync(join(SITE, 'velkor-wasm', 'velkor.wasm')), `no built site in ${SITE}`);
  const text = readFileSync(LAMBDA, 'latin1');
  const at = text.indexOf('\n', 0) + 10;
  mkdirSync(join(OUT, 'other'), { recursive: true });
  writeFileSync(OTHER, text.slice(0, at) + (text[at] === 'A' ? 'C' : 'A') + text.slice(at + 1), 'latin1');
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

// What a view is: the controls, the spiral's count field, the camera, the base marked, the note.
async function viewOf(page) {
  await page.mouse.move(VIEWPORT.width - 10, VIEWPORT.height - 10);  // no point under the pointer
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return page.evaluate(() => ({
    controls: window.viewerTest.controls(),
    count: document.getElementById('spiral-count').value,
    camera: window.viewerTest.camera(),
    pinned: window.viewerTest.pinned(),
    mark: window.viewerTest.mark('pin'),
    readout: window.viewerTest.readout(),
    fragment: window.viewerTest.viewFragment(),
  }));
}

// The view's picture, the read-out box aside: its text is in viewOf, and where it stands can
// differ by a fraction of a pixel with the way the view came to its camera (seen on the engine's
// tab: one level in 8 pixels of the box's edge).
async function picture(page) {
  await page.mouse.move(VIEWPORT.width - 10, VIEWPORT.height - 10);  // no point under the pointer
  await page.evaluate(() => window.viewerTest.render());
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
