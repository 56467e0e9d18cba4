// The viewer page: routes a chosen or dropped file to the view that fits it. A FASTA genome goes
// to the engine (frames played along the genome) and to helixgen (its spiral, on the second tab);
// a CSV is read in a worker and drawn whole.
import { requestRender } from './scene.js';
import { classifyFile } from './input_checks.js';
import { readCsv } from './loading.js';
import { clearLegend, drawLegend } from './legend.js';
import { setHoverSource, setStrandMask, clearHover, hover } from './hover.js';
import {
  showCloud, clearCloud, buildCloudIndex, fitCloud, applyCloudVisibility, setCloudPointSize,
  pickCloud, cloudPoint, describeCloud, cloudData,
} from './cloud_view.js';
import {
  setupFrames, clearFrames, drawFrame, setFrameStyle, pickFrame, framePoint, describeFrameVertex,
  liveFrame,
} from './frame_view.js';
import { openGenome, requestFrame, warmEngine } from './engine_host.js';
import { generateSpiral, spiralCsv, warmGenerator } from './generator_host.js';

const $ = (id) => document.getElementById(id);
const statusEl = $('status');
const progressEl = $('progress');
const fmt = (n) => n.toLocaleString('en-US');

// A worker that cannot start means the page was served without its WebAssembly modules.
const BUILD_HINT = 'open the built site: cmake --build build --target viewer, then node viewer/serve.mjs';

// Every base, up to this many, unless the page asks for another count.
export const SPIRAL_DEFAULT_MAX = 5_000_000;

export const state = {
  ready: false, loading: false, kind: null, name: null, points: 0, perStrand: [0, 0],
  frames: 0, error: null, loadMs: 0, pickReady: false, progress: 0,
  engine: null,   // {status, stdout, stderr, getters, initMs} of the genome held
  drawnStart: -1, playing: false, frameMs: 0,
  spiral: null,   // {count, length, statistics, stdout, generateMs, firstDrawMs} of the spiral shown
};

let generation = 0;
let genome = null;   // {file, key, name}
let fileKey = 0;

function setStatus(text, isError = false) {
  statusEl.textContent = text;
  statusEl.classList.toggle('error', isError);
}

function resetState(name) {
  Object.assign(state, { ready: false, loading: true, error: null, name, kind: null, points: 0,
    perStrand: [0, 0], frames: 0, pickReady: false, progress: 0 });
}

function fail(gen, name, message) {
  if (gen !== generation) return state;
  Object.assign(state, { ready: false, loading: false, error: message });
  setStatus(`${name}: ${message}`, true);
  progressEl.hidden = true;
  requestRender();
  return state;
}

function nextFrame() {
  return new Promise((r) => requestAnimationFrame(() => r()));
}

// ---- opening files -----------------------------------------------------------------------------

// Opens a File or Blob; resolves with the state when it is drawn or has failed.
export async function openFile(file) {
  const gen = ++generation;
  const name = file.name || 'file';
  resetState(name);
  stopPlaying();
  setStatus(`Reading ${name}…`);
  const kind = await classifyFile(file).catch((e) => ({ error: `could not read the file: ${e.message || e}` }));
  if (gen !== generation) return state;
  if (kind.error) {
    showNothing();
    return fail(gen, name, kind.error);
  }
  return kind.kind === 'csv' ? loadCsv(gen, file, name) : loadFasta(gen, file, name);
}

function showNothing() {
  clearCloud();
  clearFrames();
  clearLegend();
  clearHover();
  genome = null;
  $('engine-panel').hidden = true;
  $('spiral-panel').hidden = true;
  $('controls').disabled = true;
}

async function loadCsv(gen, file, name) {
  const t0 = performance.now();
  progressEl.hidden = false;
  progressEl.value = 0;
  $('controls').disabled = true;
  let data;
  try {
    data = await readCsv(file, (done, total) => {
      if (gen !== generation) return;
      progressEl.value = total ? done / total : 0;
      state.progress = progressEl.value;
      setStatus(`Reading ${name}: ${(done / 1e6).toFixed(0)} of ${(total / 1e6).toFixed(0)} MB`);
    });
  } catch (e) {
    if (gen === generation) showNothing();
    return fail(gen, name, e.message);
  }
  if (gen !== generation) return state;
  showNothing();
  setStatus(`Drawing ${fmt(data.lines)} points…`);
  await nextFrame();
  if (gen !== generation) return state;
  showCloud(data);
  useCloudHover();
  const ms = performance.now() - t0;
  const [a, b] = data.strands;
  Object.assign(state, { ready: true, loading: false, kind: data.kind, points: a.count + b.count,
    perStrand: [a.count, b.count], frames: data.frames, loadMs: Math.round(ms) });
  const what = data.kind === 'spiral'
    ? `${fmt(a.count)} points per strand`
    : `${fmt(data.frames)} frame${data.frames === 1 ? '' : 's'}, ${fmt(a.count)} + ${fmt(b.count)} vertices`;
  setStatus(`${name}\n${what} (${fmt(a.count + b.count)} drawn), read in ${(ms / 1000).toFixed(1)} s`);
  progressEl.hidden = true;
  $('controls').disabled = false;
  await nextFrame();
  state.firstDrawMs = Math.round(performance.now() - t0);
  if (await buildCloudIndex() && gen === generation) state.pickReady = true;
  return state;
}

function useCloudHover() {
  setHoverSource({ pick: pickCloud, point: cloudPoint, describe: describeCloud,
    enabled: () => Boolean(cloudData()) && $('show-points').checked });
}

async function loadFasta(gen, file, name) {
  const t0 = performance.now();
  showNothing();
  genome = { file, key: ++fileKey, name };
  state.engine = null;
  state.spiral = null;
  $('save-csv').disabled = true;
  $('spiral-count').value = '';
  $('spiral-report').textContent = '';
  if (currentTab() === 'spiral') return runSpiral(gen, t0);
  return runEngine(gen, t0);
}

function currentTab() {
  return $('tab-spiral').checked ? 'spiral' : 'engine';
}

// ---- the engine's frames ------------------------------------------------------------------------

async function runEngine(gen, t0 = performance.now()) {
  const { file, name } = genome;
  let res = state.engine && state.engine.key === genome.key ? state.engine : null;
  if (!res) {
    setStatus(`${name}: the engine reads the genome…`);
    try {
      res = { key: genome.key, ...(await openGenome(file, name)) };
    } catch (e) {
      return fail(gen, name, `the engine could not run (${e.message}); ${BUILD_HINT}`);
    }
    if (gen !== generation) return state;
    state.engine = res;
  }
  $('engine-report').textContent = res.stdout + res.stderr;
  if (res.status !== 0) {
    const why = res.stderr.trim() || 'the engine found no genome in the file';
    return fail(gen, name, why.replace(/^Error: /, ''));
  }
  const g = res.getters;
  $('getters').innerHTML = '';
  for (const [k, v] of Object.entries(g)) {
    const tr = document.createElement('tr');
    tr.innerHTML = `<td>${k}</td><td></td>`;
    tr.lastChild.textContent = k === 'core_radius' ? String(v) : fmt(v);
    $('getters').append(tr);
  }
  $('engine-panel').hidden = false;
  $('spiral-panel').hidden = true;
  clearCloud();
  setupFrames(g.points_per_frame, g.genome_length, frameStyle());
  setHoverSource({ pick: pickFrame, point: framePoint, describe: describeFrameVertex,
    enabled: () => Boolean(liveFrame()) && $('show-points').checked });
  drawLegend('live', new Uint8Array(0), 0);
  const slider = $('position');
  slider.max = String(g.genome_length - 1);
  wantedStart = 0;  // a genome, or the tab, shown afresh starts at its beginning
  slider.value = String(wantedStart);
  startFloat = wantedStart;
  state.drawnStart = -1;
  await showStart(wantedStart);
  if (gen !== generation) return state;
  Object.assign(state, { ready: true, loading: false, kind: 'engine', points: 2 * g.points_per_frame,
    perStrand: [g.points_per_frame, g.points_per_frame], frames: 1, pickReady: true,
    loadMs: Math.round(performance.now() - t0) });
  setStatus(`${name}\n${fmt(g.genome_length)} bases; frames of ${fmt(g.points_per_frame)} vertices per strand` +
    ` (init_engine ${res.initMs.toFixed(0)} ms in WebAssembly)`);
  $('controls').disabled = false;
  return state;
}

function frameStyle() {
  return { size: Number($('point-size').value) * 2, byDimension: $('size-by-dimension').checked,
    points: $('show-points').checked, lines: $('show-lines').checked,
    strands: [$('show-strand1').checked, $('show-strand2').checked] };
}

let wantedStart = 0;
let startFloat = 0;
let inFlight = null;

// Asks for the frame at start and draws it; only one request is out at a time, and the latest
// wish wins. Resolves when a frame at or after this wish is drawn.
function showStart(start) {
  wantedStart = start;
  if (!inFlight) inFlight = fetchFrames();
  return inFlight;
}

async function fetchFrames() {
  while (liveFrame() && state.drawnStart !== wantedStart) {
    const s = wantedStart;
    const reply = await requestFrame(s);
    if (!liveFrame()) break;
    if (reply.result > 0) {
      drawFrame(s, reply.buffer);
      state.drawnStart = s;
      state.frameMs = reply.ms;
      const live = liveFrame();
      $('start-shown').textContent = `start ${fmt(s)} of ${fmt(live.length)} · vertices ${fmt(s)}–${fmt(s + live.count - 1)}`;
      if (s + live.count > live.length) $('start-shown').textContent += ' (wraps)';
      const codes = new Uint8Array(live.count);
      const ints = live.objects[0].ints;
      for (let j = 0; j < live.count; j++) codes[j] = ints[j * 12 + 6];
      drawLegend('live', codes, live.count);
      hover();
    } else {
      break;
    }
  }
  inFlight = null;
}

let lastTick = null;
function tick(t) {
  if (!state.playing) return;
  const live = liveFrame();
  if (!live) { stopPlaying(); return; }
  if (lastTick !== null) {
    startFloat += Number($('speed').value || 0) * (t - lastTick) / 1000;
    if (startFloat >= live.length) startFloat %= live.length;  // round the genome again
    const s = Math.floor(startFloat);
    $('position').value = String(s);
    if (s !== wantedStart) showStart(s);
  }
  lastTick = t;
  requestAnimationFrame(tick);
}

function startPlaying() {
  if (!liveFrame() || state.playing) return;
  state.playing = true;
  $('play').textContent = 'pause';
  startFloat = wantedStart;
  lastTick = null;
  requestAnimationFrame(tick);
}

function stopPlaying() {
  state.playing = false;
  $('play').textContent = 'play';
}

$('play').addEventListener('click', () => (state.playing ? stopPlaying() : startPlaying()));
$('position').addEventListener('input', () => {
  startFloat = Number($('position').value);
  showStart(startFloat);
});
for (const [id, dir] of [['step', 1], ['step-back', -1]]) {
  $(id).addEventListener('click', () => {
    const live = liveFrame();
    if (!live) return;
    stopPlaying();
    let s = wantedStart + dir * live.count;
    s = ((s % live.length) + live.length) % live.length;
    $('position').value = String(s);
    startFloat = s;
    showStart(s);
  });
}
$('size-by-dimension').addEventListener('change', () => setFrameStyle(frameStyle()));

// ---- helixgen's spiral --------------------------------------------------------------------------

async function runSpiral(gen, t0 = performance.now()) {
  const { file, key, name } = genome;
  stopPlaying();
  clearFrames();
  $('engine-panel').hidden = true;
  $('spiral-panel').hidden = false;
  const asked = $('spiral-count').value.trim();
  // helixgen's own count is a 32-bit number.
  const count = asked === '' ? null : Math.min(2147483647, Math.max(0, Math.floor(Number(asked) || 0)));
  if (state.spiral && state.spiral.key === key && state.spiral.asked === count && state.spiral.data) {
    return drawSpiral(gen, state.spiral, t0);
  }
  setStatus(`${name}: helixgen computes the spiral…`);
  $('save-csv').disabled = true;
  let res;
  try {
    res = await generateSpiral(file, key, count === null ? -1 : count, SPIRAL_DEFAULT_MAX);
  } catch (e) {
    return fail(gen, name, `helixgen could not run (${e.message}); ${BUILD_HINT}`);
  }
  if (gen !== generation) return state;
  $('spiral-report').textContent = res.stdout + (res.statistics || '') + res.stderr;
  if (!res.ok) return fail(gen, name, (res.stderr.trim() || 'helixgen could not read the file').replace(/^(Error|Fatal): /, ''));
  if (res.length === 0) return fail(gen, name, 'the FASTA file has no bases');
  const spiral = { key, asked: count, count: res.count, length: res.length, stdout: res.stdout,
    statistics: res.statistics, generateMs: res.generateMs, replyMs: Math.round(performance.now() - t0),
    data: { kind: 'spiral', lines: 2 * res.count, frames: 0, strands: res.strands } };
  state.spiral = spiral;
  $('spiral-count').value = String(res.count);
  return drawSpiral(gen, spiral, t0);
}

async function drawSpiral(gen, spiral, t0) {
  $('spiral-report').textContent = spiral.stdout + spiral.statistics;
  showCloud(spiral.data);
  useCloudHover();
  await nextFrame();
  if (gen !== generation) return state;
  spiral.firstDrawMs = Math.round(performance.now() - t0);
  const n = spiral.count;
  Object.assign(state, { ready: true, loading: false, kind: 'spiral', points: 2 * n, perStrand: [n, n],
    frames: 0, loadMs: spiral.firstDrawMs });
  setStatus(`${genome.name}\nhelixgen spiral: ${fmt(n)} points per strand of ${fmt(spiral.length)} bases` +
    ` (generated in ${(spiral.generateMs / 1000).toFixed(2)} s in WebAssembly)`);
  $('save-csv').disabled = false;
  $('controls').disabled = false;
  if (await buildCloudIndex() && gen === generation) state.pickReady = true;
  return state;
}

// Resolves with the CSV as a Blob once the download is offered.
export async function saveCsv() {
  const res = await spiralCsv();
  if (!res.ok) { setStatus(res.stderr.trim(), true); return null; }
  const a = document.createElement('a');
  a.href = URL.createObjectURL(res.blob);
  a.download = 'spiral_output.csv';
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60_000);
  return res.blob;
}

$('spiral-run').addEventListener('click', () => {
  if (!genome) return;
  const gen = ++generation;
  resetState(genome.name);
  runSpiral(gen);
});
$('save-csv').addEventListener('click', () => { saveCsv(); });

for (const tab of ['tab-engine', 'tab-spiral']) {
  $(tab).addEventListener('change', () => {
    if (!genome) return;
    const gen = ++generation;
    resetState(genome.name);
    if (currentTab() === 'spiral') runSpiral(gen); else runEngine(gen);
  });
}

// ---- shared controls ----------------------------------------------------------------------------

function applyVisibility() {
  const strands = [$('show-strand1').checked, $('show-strand2').checked];
  setStrandMask((strands[0] ? 1 : 0) | (strands[1] ? 2 : 0));
  applyCloudVisibility();
  setFrameStyle(frameStyle());
  if (!strands.some(Boolean) || !$('show-points').checked) clearHover();
}
for (const id of ['show-points', 'show-lines', 'show-strand1', 'show-strand2']) {
  $(id).addEventListener('change', applyVisibility);
}
$('point-size').addEventListener('input', () => {
  setCloudPointSize(Number($('point-size').value));
  setFrameStyle(frameStyle());
});
$('reset-view').addEventListener('click', () => {
  if (liveFrame()) { liveFrame().zCenter = null; state.drawnStart = -1; showStart(wantedStart); } else fitCloud();
});

$('file').addEventListener('change', (e) => {
  const f = e.target.files && e.target.files[0];
  if (f) openFile(f);
});
$('fasta-file').addEventListener('change', (e) => {
  const f = e.target.files && e.target.files[0];
  if (f) openFile(f);
});

const drop = $('drop');
let dragDepth = 0;
window.addEventListener('dragenter', (e) => { e.preventDefault(); dragDepth++; drop.hidden = false; });
window.addEventListener('dragover', (e) => { e.preventDefault(); });
window.addEventListener('dragleave', () => { if (--dragDepth <= 0) { dragDepth = 0; drop.hidden = true; } });
window.addEventListener('drop', (e) => {
  e.preventDefault();
  dragDepth = 0;
  drop.hidden = true;
  const f = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
  if (f) openFile(f);
});

// Both modules start while the page waits for a file; without them (the page served from its
// source directory) only CSV files open.
setTimeout(() => {
  warmEngine().catch(() => {});
  warmGenerator().catch(() => {});
}, 0);

// Hooks for the tests, only when the page is opened with ?test.
if (new URLSearchParams(location.search).has('test')) {
  import('./test_hooks.js').then((m) => m.install({ state, openFile, saveCsv, showStart, startPlaying, stopPlaying }));
}
