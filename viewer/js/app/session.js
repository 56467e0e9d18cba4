// What the page holds, and the one owner of it: the genome opened last (its file, for the tabs to
// run it again), what each tab made of it, which tab's picture is shown, and the state the tests
// read. The tabs tell it what happened through the calls below; none writes its state. Each load
// takes a new generation; work of an older one finds it stale and stops.
import { uncompressedName } from '../io/compression.js';

const state = {
  ready: false, loading: false, kind: null, name: null, points: 0, perStrand: [0, 0],
  frames: 0, error: null, loadMs: 0, pickReady: false, progress: 0,
  engine: null,   // the engine's reply for the genome held
  drawnStart: -1, playing: false, frameMs: 0,
  spiral: null,   // {count, length, statistics, stdout, generateMs, ...} of the spiral shown
  shown: null,    // {name, view: 'engine' | 'spiral' | 'csv'} of the picture on screen, or null
  colouring: 'geometry',  // what colours the points: 'geometry' or a composition track's name
  tracks: null,   // {name, window, min, max, origin, terminus (1-based or null), ms, shownMs}
  keeping: null,  // {what: 'png' | 'movie' | 'ply' | 'glb', share} while a picture, movie or model is saved
  kept: null,     // the last picture saved: {what: 'png', width, height, ms, split: {draw, copy, encode}}
  annotation: null,  // what annotation_panel.js shows of the annotation opened (see keepAnnotation)
};

// The state to read (the tests' window.viewerState, what a load resolves with); writing it throws.
export const pageState = new Proxy(state, {
  set() { throw new TypeError('the page state is written through session.js'); },
  defineProperty() { throw new TypeError('the page state is written through session.js'); },
  deleteProperty() { throw new TypeError('the page state is written through session.js'); },
});

let generation = 0;
let genome = null;   // {file, key, name}
let fileKey = 0;
let leaveView = null;  // what the tab whose picture is shown does when another takes over

// Begins a new load of name; returns its generation.
export function begin(name) {
  Object.assign(state, { ready: false, loading: true, error: null, name, kind: null, points: 0,
    perStrand: [0, 0], frames: 0, pickReady: false, progress: 0 });
  return ++generation;
}

export function current(gen) {
  return gen === generation;
}

// Load gen has read this share (0 to 1) of its file.
export function progressed(gen, share) {
  if (current(gen)) state.progress = share;
}

// Load gen shows its picture: what = {kind, points, perStrand, frames, loadMs}, and pickReady
// when picking is ready at once; picture = {name, view: 'engine' | 'spiral' | 'csv'}, what Save
// PNG names its file after.
export function shown(gen, what, picture) {
  if (!current(gen)) return;
  Object.assign(state, { pickReady: false, ...what, ready: true, loading: false });
  state.shown = picture;
}

// What colours the points now, and the composition track's figures when one does (null else).
export function coloured(name, tracks = null) {
  state.colouring = name;
  state.tracks = tracks;
}

// A picture, movie or model being saved ({what, share}), or null once done.
export function keeping(what) {
  state.keeping = what;
}

export function kept(what) {
  state.kept = what;
}

// No picture is on screen (a run that will draw a new one has begun, or nothing was drawn).
export function hidePicture() {
  state.shown = null;
}

// {name, view} of the picture on screen, or null.
export function shownPicture() {
  return state.shown;
}

// Load gen has failed with message; false when a newer load has begun.
export function failed(gen, message) {
  if (!current(gen)) return false;
  Object.assign(state, { ready: false, loading: false, error: message });
  return true;
}

// The picture of load gen can be picked from.
export function pickReady(gen) {
  if (current(gen)) state.pickReady = true;
}

// The tab whose picture is shown from now on; leave (or null) is what it does when another tab
// takes over, and the tab that had the view does its own now.
export function takeView(leave) {
  const previous = leaveView;
  leaveView = leave;
  if (previous && previous !== leave) previous();
}

export function holdGenome(file, name) {
  genome = { file, key: ++fileKey, name };
  state.engine = null;
  state.spiral = null;
  return genome;
}

export function dropGenome() {
  genome = null;
}

export function heldGenome() {
  return genome;
}

// The engine's reply for the genome held: kept, and asked for by the genome's key.
export function keepEngine(reply) {
  state.engine = reply;
}

export function keptEngine(key) {
  return state.engine && state.engine.key === key ? state.engine : null;
}

// The spiral made of the genome held: kept, and asked for (null when there is none).
export function keepSpiral(spiral) {
  state.spiral = spiral;
}

export function keptSpiral() {
  return state.spiral;
}

// The engine's frames as the tests read them: the start drawn (-1: none yet), the milliseconds of
// its get_frame_data, and whether they play.
export function frameDrawn(start, ms = state.frameMs) {
  state.drawnStart = start;
  state.frameMs = ms;
}

export function playing(on) {
  state.playing = on;
}

// The annotation opened, as the page shows it: {name, format, features, byClass, records,
// unknown, pastEnd, messages, pending, parseMs, applyMs, error, serial (which opening it is of)};
// null for none.
export function keepAnnotation(summary) {
  state.annotation = summary;
}

// The file name without a compression extension, then without its last known extension: the
// stem of saved files.
const STEM_EXTENSIONS = /\.(fasta|fa|fna|ffn|faa|frn|fas|seq|txt|csv)$/i;
export function fileStem(name) {
  const stem = uncompressedName(name).replace(STEM_EXTENSIONS, '');
  return stem || 'genome';
}

// The name Save CSV gives the spiral of genome name: the name without a compression extension and
// one FASTA extension, then
// '.spiral.csv'.
export function spiralCsvName(name) {
  const stem = uncompressedName(name).replace(/\.(fasta|fa|fna|ffn|faa|frn|fas|seq|txt)$/i, '');
  return `${stem || 'genome'}.spiral.csv`;
}
