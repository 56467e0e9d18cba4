// The engine's tab: the genome held, run through the engine in its worker, and its frames drawn
// as they are asked for (the slider, play, a step, a base gone to).
import { openGenome, requestFrame } from '../workers/engine_host.js';
import { clearCloud } from '../view/cloud_view.js';
import {
  setupFrames, drawFrame, setFrameStyle, pickFrame, framePoint, describeFrameVertex, liveFrame,
  frameCodes,
} from '../view/frame_view.js';
import { setHoverSource, hover, pin, refreshPin } from '../view/hover.js';
import { drawLegend } from '../view/legend.js';
import {
  pageState, current, heldGenome, keepEngine, keptEngine, shown, hidePicture, takeView, frameDrawn, playing,
} from '../app/session.js';
import * as panel from '../app/panel.js';
import { failureText, fail } from '../app/load_failure.js';
import { failureOf } from '../io/failures.js';
import { fmt } from '../io/numbers.js';
import { markLoad } from '../io/load_marks.js';

const SIZE = 6;  // pixels, as a frame's few hundred vertices start

let wantedStart = 0;
let startFloat = 0;
let inFlight = null;
let pinFirst = false;  // the next frame drawn is a base gone to: its first vertex stays marked
let frozen = false;    // paused: a frame still on its way is not drawn
let drawnStart = -1;   // the start of the frame on screen; -1 before the first
let isPlaying = false;

// Resolves once the page has painted what it shows now (a hidden page, which paints nothing,
// goes on after PAINT_WAIT_MS).
const PAINT_WAIT_MS = 100;
function afterPaint() {
  return new Promise((resolve) => {
    requestAnimationFrame(() => setTimeout(resolve, 0));
    setTimeout(resolve, PAINT_WAIT_MS);
  });
}

let early = null;      // {file, reply}: the engine's reading begun as the file was chosen

// Begins the engine's reading of file (and its init_engine) at once, while the page still checks
// the file, so that the engine's report waits for none of the checks; runEngine takes the reply
// when it runs this very file. The engine then holds this file whatever the checks find, so the
// reply kept of the genome before no longer stands for what it holds.
export function startEngine(file, name) {
  keepEngine(null);
  early = { file, reply: openGenome(file, name) };
}

function drawn(start, ms) {
  drawnStart = start;
  frameDrawn(start, ms);
}

export async function runEngine(gen, t0 = performance.now()) {
  const { file, name, key } = heldGenome();
  let res = keptEngine(key);
  if (!res) {
    panel.setStatus(`${name}: the engine reads the genome…`);
    try {
      const started = early && early.file === file ? early.reply : openGenome(file, name);
      early = null;
      res = { key, ...(await started) };
    } catch (e) {
      return fail(gen, name, failureText(failureOf(e), 'the engine'));
    }
    if (!current(gen)) return pageState;
    keepEngine(res);
  }
  panel.showEngineReport(res.report, res.ok ? res.getters : null);
  if (!res.ok) return fail(gen, name, failureText(res.failure, 'the engine'));
  const g = res.getters;
  panel.showSection('engine');
  panel.showTab('engine');
  clearCloud();
  hidePicture();  // until the first frame is drawn
  markLoad('engine-report');
  // The report goes to the screen before the frames are set up: the first drawing of the frames
  // (the shaders' compiling) would otherwise hold up the paint that shows it.
  await afterPaint();
  if (!current(gen)) return pageState;
  panel.showStyle({ size: SIZE });
  setupFrames(g.points_per_frame, g.genome_length, panel.drawStyle(), res.layout);
  takeView(stopPlaying);
  setHoverSource({ pick: pickFrame, point: framePoint, describe: describeFrameVertex,
    enabled: () => Boolean(liveFrame()),
    baseOf: (set, j) => { const f = liveFrame(); return (f.start + j) % f.length; } });
  drawLegend('live', new Uint8Array(0), 0);
  panel.showGotoLimit(g.genome_length - 1);
  wantedStart = 0;  // a genome, or the tab, shown afresh starts at its beginning
  startFloat = 0;
  panel.setupStart(g.genome_length, 0);
  drawn(-1);
  await showStart(0);
  if (!current(gen)) return pageState;
  shown(gen, { kind: 'engine', points: 2 * g.points_per_frame,
    perStrand: [g.points_per_frame, g.points_per_frame], frames: 1, pickReady: true,
    loadMs: Math.round(performance.now() - t0) }, { name, view: 'engine' });
  panel.setStatus(`${name}\n${fmt(g.genome_length)} bases; frames of ${fmt(g.points_per_frame)} vertices per strand` +
    ` (init_engine ${res.initMs.toFixed(0)} ms in WebAssembly)`);
  panel.enableControls(true);
  return pageState;
}

export function restyleFrames() {
  setFrameStyle(panel.drawStyle());
}

// Asks for the frame at start and draws it; only one request is out at a time, and the latest
// wish wins. Resolves when a frame at or after this wish is drawn.
export function showStart(start) {
  frozen = false;
  wantedStart = start;
  if (!inFlight) inFlight = fetchFrames();
  return inFlight;
}

async function fetchFrames() {
  while (liveFrame() && drawnStart !== wantedStart) {
    const s = wantedStart;
    const reply = await requestFrame(s);
    if (!liveFrame()) break;
    if (!(reply.result > 0)) break;
    if (frozen && s !== wantedStart) continue;  // asked for before the pause: the paused frame stays
    drawFrame(s, reply.buffer);
    drawn(s, reply.ms);
    const live = liveFrame();
    panel.showStartText(s, live.count, live.length);
    const { kind, codes, count } = frameCodes();
    drawLegend(kind, codes, count);
    if (pinFirst && s === wantedStart) { pinFirst = false; pin(0, 0); } else refreshPin();
    hover();
  }
  inFlight = null;
}

// The frames start at position (0-based); its vertex is marked and read out.
export function gotoBase(position) {
  const live = liveFrame();
  if (!live) return Promise.resolve(false);
  stopPlaying();
  startFloat = position;
  panel.showStartValue(position);
  pinFirst = true;
  if (drawnStart === position) drawn(-1);  // drawn again, marked
  return showStart(position).then(() => true);
}

export function moveStart(value) {
  startFloat = value;
  showStart(value);
}

export function step(direction) {
  const live = liveFrame();
  if (!live) return;
  stopPlaying();
  let s = wantedStart + direction * live.count;
  s = ((s % live.length) + live.length) % live.length;
  panel.showStartValue(s);
  startFloat = s;
  showStart(s);
}

export function resetFrames() {
  const live = liveFrame();
  if (!live) return false;
  live.zCenter = null;
  drawn(-1);
  showStart(wantedStart);
  return true;
}

let lastTick = null;
function tick(t) {
  if (!isPlaying) return;
  const live = liveFrame();
  if (!live) { stopPlaying(); return; }
  if (lastTick !== null) {
    startFloat += panel.speed() * (t - lastTick) / 1000;
    if (startFloat >= live.length) startFloat %= live.length;  // round the genome again
    const s = Math.floor(startFloat);
    panel.showStartValue(s);
    if (s !== wantedStart) showStart(s);
  }
  lastTick = t;
  requestAnimationFrame(tick);
}

export function startPlaying() {
  if (!liveFrame() || isPlaying) return;
  isPlaying = true;
  playing(true);
  panel.showPlaying(true);
  startFloat = wantedStart;
  lastTick = null;
  requestAnimationFrame(tick);
}

export function stopPlaying() {
  if (isPlaying && drawnStart >= 0) {
    // Pause keeps the frame on screen, and the slider says where it starts.
    frozen = true;
    wantedStart = drawnStart;
    startFloat = wantedStart;
    panel.showStartValue(wantedStart);
  }
  isPlaying = false;
  playing(false);
  panel.showPlaying(false);
}

export function togglePlaying() {
  if (isPlaying) stopPlaying(); else startPlaying();
}
