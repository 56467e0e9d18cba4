// The turntable movie (viewer/js/view/turntable.js) in headless Chromium with software WebGL, on a
// small page of its own: a few coloured boxes, a legend that is a red block at the top left. The
// movie is read twice: here, as WebM, by a small EBML reader (its frames and their times), and by
// the browser's own <video> (its duration, and the legend in its first frame).
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import { ROOT, VIEWPORT, launchChromium } from './browser.mjs';
import { test } from './page_test.mjs';

const ORIGIN = 'http://keep.test';
const TYPES = { '.js': 'text/javascript', '.html': 'text/html' };
const PAGE = `<!doctype html><meta charset="utf-8"><body style="margin:0">
<script type="importmap">{"imports": {"three": "/node_modules/three/build/three.module.js"}}</script>
<script type="module">
import * as THREE from 'three';
import { recordTurntable, turntableType } from '/js/view/turntable.js';
const renderer = new THREE.WebGLRenderer({ antialias: false, preserveDrawingBuffer: true });
renderer.setPixelRatio(1);
renderer.setSize(320, 240);
renderer.setClearColor(0x2040c0, 1);
renderer.autoClear = false;
document.body.appendChild(renderer.domElement);
const scene = new THREE.Scene();
for (let i = 0; i < 6; i++) {
  const box = new THREE.Mesh(new THREE.BoxGeometry(1, 1, 1), new THREE.MeshBasicMaterial({ color: 0x40ff40 }));
  box.position.set(3 * Math.cos(i), 3 * Math.sin(i), 0);
  scene.add(box);
}
const camera = new THREE.PerspectiveCamera(50, 320 / 240, 0.1, 100);
camera.up.set(0, 0, 1);
camera.position.set(0, -10, 4);
camera.lookAt(0, 0, 0);
const legend = (g) => { g.fillStyle = '#ff0000'; g.fillRect(0, 0, 64, 48); };
window.turntableType = turntableType;
window.record = async (seconds, fps, abortAfter) => {
  const ctl = new AbortController();
  const progress = [];
  const before = camera.position.toArray();
  let error = null, bytes = null;
  try {
    const blob = await recordTurntable(renderer, scene, camera, legend, seconds, fps, {
      signal: ctl.signal,
      onProgress: (f, n) => { progress.push([f, n]); if (f === abortAfter) ctl.abort(); } });
    bytes = Array.from(new Uint8Array(await blob.arrayBuffer()));
    window.lastMovie = blob;
  } catch (e) { error = e.name; }
  return { bytes, error, progress, restored: camera.position.toArray().every((v, i) => v === before[i]) };
};
// The duration the browser finds and the first frame's colour at two places.
window.play = async () => {
  const v = document.createElement('video');
  v.muted = true;
  v.src = URL.createObjectURL(window.lastMovie);
  await new Promise((ok, fail) => { v.onloadeddata = ok; v.onerror = () => fail(new Error('cannot play')); });
  const duration = v.duration;  // as the file states it, before any seeking
  await new Promise((ok) => { v.onseeked = ok; v.currentTime = 0.05; });
  const g = Object.assign(document.createElement('canvas'), { width: v.videoWidth, height: v.videoHeight }).getContext('2d');
  g.drawImage(v, 0, 0);
  const at = (x, y) => Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3));
  const first = { legend: at(20, 20), background: at(300, 20), size: [v.videoWidth, v.videoHeight] };
  return { duration, ...first };
};
window.ready = true;
</script>`;

let browser, page;
before(async () => {
  browser = await launchChromium();
  page = await browser.newPage({ viewport: VIEWPORT });
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.route(`${ORIGIN}/**`, (route) => {
    const path = new URL(route.request().url()).pathname;
    if (path === '/') return route.fulfill({ body: PAGE, contentType: 'text/html' });
    const file = join(ROOT, 'viewer', normalize(path));
    try {
      return route.fulfill({ body: readFileSync(file), contentType: TYPES[extname(file)] || 'application/octet-stream' });
    } catch {
      return route.fulfill({ status: 404, body: '' });
    }
  });
  await page.goto(`${ORIGIN}/`);
  await page.waitForFunction(() => window.ready === true);
});
after(async () => { await browser?.close(); });

// ---- a small WebM reader ----------------------------------------------------------------------

// An EBML variable-length integer at p: {value, length}; all ones is "unknown" (null).
function vint(b, p, keepMarker = false) {
  let length = 1;
  while (length <= 8 && !(b[p] & (0x80 >> (length - 1)))) length++;
  let value = keepMarker ? b[p] : b[p] & ((0x80 >> (length - 1)) - 1);
  let ones = value === (0x80 >> (length - 1)) - 1;
  for (let i = 1; i < length; i++) { value = value * 256 + b[p + i]; ones = ones && b[p + i] === 0xff; }
  return { value: ones && !keepMarker ? null : value, length };
}

const SEGMENT = 0x18538067, CLUSTER = 0x1f43b675, BLOCK_GROUP = 0xa0, TIMECODE = 0xe7;
const INFO = 0x1549a966, TIMECODE_SCALE = 0x2ad7b1, DURATION = 0x4489;
const SIMPLE_BLOCK = 0xa3, BLOCK = 0xa1, REFERENCE_BLOCK = 0xfb, EBML = 0x1a45dfa3;
const CONTAINERS = new Set([SEGMENT, INFO, CLUSTER, BLOCK_GROUP]);

// The movie's stated duration (ms) and its blocks, SimpleBlocks or Blocks in BlockGroups (which
// Chromium writes): {duration, blocks: [{time (ms, from the cluster's time and the block's own),
// key}]}.
function readWebm(b) {
  const blocks = [];
  let clusterTime = 0, p = 0, firstId = null, scale = 1e6, duration = null;
  while (p < b.length) {
    const id = vint(b, p, true);
    const size = vint(b, p + id.length);
    const body = p + id.length + size.length;
    firstId ??= id.value;
    if (CONTAINERS.has(id.value)) { p = body; continue; }  // step inside (a size may be unknown)
    assert.notEqual(size.value, null, `element ${id.value.toString(16)} of unknown size`);
    const dv = new DataView(b.buffer, b.byteOffset + body, size.value);
    if (id.value === TIMECODE_SCALE) {
      scale = 0;
      for (let i = 0; i < size.value; i++) scale = scale * 256 + b[body + i];
    } else if (id.value === DURATION) {
      duration = size.value === 4 ? dv.getFloat32(0) : dv.getFloat64(0);
    } else if (id.value === TIMECODE) {
      clusterTime = 0;
      for (let i = 0; i < size.value; i++) clusterTime = clusterTime * 256 + b[body + i];
    } else if (id.value === SIMPLE_BLOCK || id.value === BLOCK) {
      const track = vint(b, body);
      const at = body + track.length;
      const rel = (b[at] << 24 >> 16) | b[at + 1];  // signed 16 bits
      blocks.push({ time: clusterTime + rel, key: id.value === BLOCK || (b[at + 2] & 0x80) !== 0 });
    } else if (id.value === REFERENCE_BLOCK) {
      blocks.at(-1).key = false;  // a Block that refers to another is no key frame
    }
    p = body + size.value;
  }
  assert.equal(firstId, EBML, 'an EBML file');
  assert.equal(scale, 1e6, 'times in milliseconds');
  return { duration, blocks };
}

// ---- cases ------------------------------------------------------------------------------------

test('the browser records WebM', async () => {
  assert.match(await page.evaluate(() => window.turntableType()), /^video\/webm/);
});

const CASES = [
  { label: '2 s at 10 frames a second', seconds: 2, fps: 10 },
  { label: '1.5 s at 24 frames a second', seconds: 1.5, fps: 24 },
];

for (const c of CASES) {
  test(`a movie of ${c.label} has its frames and its length, and plays`, async () => {
    const frames = Math.round(c.seconds * c.fps);
    const r = await page.evaluate(([s, f]) => window.record(s, f, -1), [c.seconds, c.fps]);
    assert.equal(r.error, null);
    assert.ok(r.restored, 'the camera is back where it was');
    assert.deepEqual(r.progress.at(-1), [frames, frames]);
    assert.equal(r.progress.length, frames);
    const { duration, blocks } = readWebm(Uint8Array.from(r.bytes));
    assert.ok(Math.abs(duration - 1000 * c.seconds) < 1e-3, `the file says ${duration} ms`);
    assert.ok(blocks.length >= frames, `${blocks.length} blocks for ${frames} frames`);
    assert.ok(blocks[0].key, 'it begins with a key frame');
    const length = blocks.at(-1).time - blocks[0].time + 1000 / c.fps;
    assert.ok(Math.abs(length - 1000 * c.seconds) <= 150 + 1000 / c.fps, `${length} ms of ${1000 * c.seconds}`);

    const played = await page.evaluate(() => window.play());
    assert.deepEqual(played.size, [320, 240]);
    assert.ok(Math.abs(played.duration - c.seconds) <= 0.01, `plays ${played.duration} s`);
    const near = (got, want) => got.every((v, i) => Math.abs(v - want[i]) <= 40);
    assert.ok(near(played.legend, [255, 0, 0]), `legend drawn in: ${played.legend}`);
    assert.ok(near(played.background, [0x20, 0x40, 0xc0]), `the scene behind: ${played.background}`);
  });
}

test('Cancel ends the recording: an AbortError, the camera back, no more frames', async () => {
  const r = await page.evaluate(() => window.record(3, 10, 4));
  assert.equal(r.error, 'AbortError');
  assert.equal(r.bytes, null);
  assert.ok(r.restored);
  assert.equal(r.progress.length, 4);
});

test('a movie of no length, or of no frame rate, is refused', async () => {
  for (const [seconds, fps] of [[0, 10], [-1, 10], [2, 0], [Number.NaN, 10]]) {
    const r = await page.evaluate(([s, f]) => window.record(s, f, -1), [seconds, fps]);
    assert.equal(r.error, 'RangeError', `${seconds} s at ${fps}`);
    assert.ok(r.restored);
  }
});
