// Colour by a composition track: GC content, GC skew, cumulative GC skew or AT skew along the
// genome held, in a window the user sets, on the spiral drawn; four entries of the Colour by
// registry (view/colouring.js). The tracks are computed in their worker from the genome's own
// file (tracks/composition_worker.js), so they hold every base whatever count the spiral has; the
// points take the track's colour scale, the legend shows the scale with its numbers, and for a
// circular genome of one record the cumulative skew's minimum and maximum are marked as the
// likely origin and terminus of replication, named in the read-out and in a line of the status.
import { workerClient } from '../workers/worker_client.js';
import { TRACKS, defaultWindow } from '../tracks/composition.js';
import { trackScale, fillColours, colourAt, NO_DATA_RGB } from '../tracks/track_scale.js';
import { cloudData, cloudPoint, describeCloud, pickCloud, useCloudHover } from '../view/cloud_view.js';
import { addColouring, chosenColouring, chooseColouring, refreshChoices } from '../view/colouring.js';
import { setMark } from '../view/marks.js';
import { setHoverSource } from '../view/hover.js';
import { heldGenome, keptSpiral, coloured } from './session.js';
import { fmt } from '../io/numbers.js';

const $ = (id) => document.getElementById(id);
export const ORIGIN_COLOR = '#00e5ff';
export const TERMINUS_COLOR = '#ff4081';
const SCALE_STOPS = 11;

let client = null;
let result = null;   // {key, window, reply} of the tracks computed last
let pending = null;  // {key, window} being computed
let failedWith = null;  // the last computation's failure message, for its key and window

function worker() {
  if (!client || client.ended()) client = workerClient(new URL('../tracks/composition_worker.js', import.meta.url));
  return client;
}

const isTrack = (name) => TRACKS.some((t) => t.name === name);

// The genome spiral shown, with its genome: {genome, spiral} or null (a CSV has no genome here).
function shownGenome() {
  const genome = heldGenome(), spiral = keptSpiral(), data = cloudData();
  if (!genome || !spiral || !spiral.data || !data || data.strands !== spiral.data.strands) return null;
  return { genome, spiral };
}

// The window the field asks for, or the default for a genome of length bases when it is empty;
// null when it holds no whole number from 1.
function windowAsked(length) {
  const text = $('track-window').value.trim();
  if (text === '') return defaultWindow(length);
  return /^\d+$/.test(text) && Number(text) >= 1 ? Number(text) : null;
}

// The tracks for what is shown, when they are computed; else starts computing them and gives null.
function readyTracks() {
  const shown = shownGenome();
  if (!shown) return null;
  const window = windowAsked(shown.spiral.length);
  if (window === null) return null;
  const key = shown.genome.key;
  if (result && result.key === key && result.window === window) return result.reply;
  if (pending && pending.key === key && pending.window === window) return null;
  if (failedWith && failedWith.key === key && failedWith.window === window) return null;
  compute(shown.genome, window);
  return null;
}

function compute(genome, window) {
  const mine = pending = { key: genome.key, window };
  mine.done = computeInto(mine, genome, window);
}

// Resolves once no tracks are being computed.
export async function tracksSettled() {
  while (pending) await pending.done;
}

async function computeInto(mine, genome, window) {
  if (isTrack(chosenColouring())) statusLine(`computing the composition tracks (window ${fmt(window)} bases)…`);
  const t0 = performance.now();
  let reply;
  try {
    reply = await worker().request({ op: 'file', file: genome.file, key: genome.key, window });
  } catch (e) {
    reply = { ok: false, failure: e.failure || { message: e.message } };
  }
  if (pending !== mine) return;
  pending = null;
  if (!reply.ok) {
    failedWith = { key: genome.key, window, message: reply.failure.message };
    followView();
    return;
  }
  result = { key: genome.key, window, reply, ms: performance.now() - t0 };
  failedWith = null;
  if (isTrack(chosenColouring())) chooseColouring(chosenColouring());
  followView();
}

// The colours of the last strand coloured, given again to a strand of the same bases (strand 2
// of a spiral is base for base strand 1).
let lastColours = null;  // {values, count, index, rgb}

function entry(track) {
  return {
    label: track.label,
    available: () => Boolean(shownGenome()),
    colours(strand) {
      const reply = readyTracks();
      if (!reply) return null;
      const t = reply.tracks[track.name];
      const l = lastColours;
      if (l && l.values === t.values && l.count === strand.count && l.index === strand.index) return l.rgb;
      const rgb = fillColours(trackScale(track.name, t.min, t.max), valuesFor(t.values, strand));
      lastColours = { values: t.values, count: strand.count, index: strand.index, rgb };
      return rgb;
    },
    legend: () => legendLines(track, readyTracks()),
  };
}

// The track's value of each point of strand: point i is base strand.index[i] (or i); past the
// genome, no data.
function valuesFor(values, strand) {
  const n = strand.count;
  if (!strand.index && n <= values.length) return values.subarray(0, n);
  const out = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    const b = strand.index ? strand.index[i] : i;
    out[i] = b < values.length ? values[b] : NaN;
  }
  return out;
}

function legendLines(track, reply) {
  const t = reply.tracks[track.name];
  const scale = trackScale(track.name, t.min, t.max);
  const lines = [{ title: track.name === 'cumulative_gc_skew' ? `Colour: ${track.label}`
    : `Colour: ${track.label}, window ${fmt(reply.window)} bases` },
  { scale: { stops: scaleStops(scale.kind), ticks: scale.ticks } }];
  if (t.min === t.min) lines.push({ title: `lowest ${valueText(track.name, t.min)}, highest ${valueText(track.name, t.max)}` });
  const none = countNaN(t.values);
  if (none) lines.push({ color: `rgb(${NO_DATA_RGB.join(', ')})`, label: 'no data', count: none });
  if (reply.origin !== null) {
    lines.push({ color: ORIGIN_COLOR, label: 'likely origin of replication, base', count: reply.origin + 1 },
      { color: TERMINUS_COLOR, label: 'likely terminus of replication, base', count: reply.terminus + 1 });
  }
  return lines;
}

function countNaN(values) {
  let k = 0;
  for (let i = 0; i < values.length; i++) if (values[i] !== values[i]) k++;
  return k;
}

function scaleStops(kind) {
  const stops = [];
  for (let k = 0; k < SCALE_STOPS; k++) stops.push(`rgb(${colourAt(kind, k / (SCALE_STOPS - 1)).join(', ')})`);
  return stops;
}

function valueText(name, v) {
  if (v !== v) return 'no data';
  if (name === 'gc_content') return `${(100 * v).toFixed(2)} %`;
  if (name === 'cumulative_gc_skew') return fmt(v);
  return v.toFixed(4);
}

function statusLine(text) {
  $('status-tracks').textContent = text || '';
  $('status-tracks').hidden = !text;
}

// What goes with a track's colours beyond the points and the legend: the origin and terminus
// marked, the status line naming them, the read-out giving each point's value; all gone when the
// colouring is geometry (or another's) or nothing is shown.
export function followView() {
  refreshChoices();
  const shown = shownGenome();
  $('track-window').placeholder = shown ? `${fmt(defaultWindow(shown.spiral.length))} (default)` : '';
  const name = chosenColouring();
  // The tracks of a new spiral are computed at once in the background, so the first choice of
  // one waits for none of the file's reading or the computing.
  if (shown && !isTrack(name)) readyTracks();
  const reply = isTrack(name) ? readyTracks() : null;
  const marks = reply && reply.origin !== null;
  const n = reply ? cloudData().strands[0].count : 0;
  setMark('origin', marks && reply.origin < n ? cloudPoint(0, reply.origin) : null, ORIGIN_COLOR);
  setMark('terminus', marks && reply.terminus < n ? cloudPoint(0, reply.terminus) : null, TERMINUS_COLOR);
  if (!reply) {
    coloured(name === 'geometry' || !isTrack(name) ? name : 'geometry');
    const failed = isTrack(name) && shown && failedWith && failedWith.key === shown.genome.key;
    const badWindow = isTrack(name) && shown && windowAsked(shown.spiral.length) === null;
    statusLine(badWindow ? 'track window: give a whole number of bases from 1'
      : failed ? `composition tracks: ${failedWith.message}` : pending && isTrack(name) ? $('status-tracks').textContent : null);
    if (shown && isTrack(name)) useCloudHover();
    return;
  }
  const track = TRACKS.find((t) => t.name === name);
  const values = reply.tracks[name].values;
  if (marks) {
    statusLine(`likely origin of replication at base ${fmt(reply.origin + 1)}, terminus at base ${fmt(reply.terminus + 1)}` +
      ' (the cumulative GC skew\'s minimum and maximum, 1-based)' + (reply.origin >= n || reply.terminus >= n ? '; past the points drawn' : ''));
  } else {
    statusLine(reply.records > 1 ? `no origin or terminus marked: the genome has ${fmt(reply.records)} records, not one circular chromosome` : null);
  }
  setHoverSource({ pick: pickCloud, point: cloudPoint, enabled: () => Boolean(cloudData()),
    describe: (set, i) => describeTracked(set, i, track, values, reply) });
  const t = reply.tracks[name];
  coloured(name, { name, window: reply.window, min: t.min, max: t.max,
    origin: reply.origin === null ? null : reply.origin + 1, terminus: reply.terminus === null ? null : reply.terminus + 1,
    length: reply.length, records: reply.records, ms: reply.ms, readMs: reply.readMs, requestMs: result.ms });
}

function describeTracked(set, i, track, values, reply) {
  const s = cloudData().strands[set];
  const base = s.index ? s.index[i] : i;
  let text = `${describeCloud(set, i)}\n${track.label}  ${valueText(track.name, base < values.length ? values[base] : NaN)}`;
  if (base === reply.origin) text += `\nlikely origin of replication (base ${fmt(base + 1)}, 1-based)`;
  if (base === reply.terminus) text += `\nlikely terminus of replication (base ${fmt(base + 1)}, 1-based)`;
  return text;
}

// Adds the tracks to the Colour by control and follows its choice and the window field.
export function connectTracks() {
  for (const t of TRACKS) addColouring(t.name, entry(t));
  $('colour-by').addEventListener('change', () => followView());
  $('track-window').addEventListener('change', windowChanged);
}

function windowChanged() {
  if (isTrack(chosenColouring())) chooseColouring(chosenColouring());
  followView();
}

// The window the field holds as a whole number from 1 (its digits as a number writes them), or
// null when it is empty (the default) or holds no such number.
export function trackWindowText() {
  const text = $('track-window').value.trim();
  return /^\d{1,16}$/.test(text) && Number(text) >= 1 && Number.isSafeInteger(Number(text)) ? String(Number(text)) : null;
}

// Sets the field to text ('' for the default window), as if the user had.
export function setTrackWindow(text) {
  if ($('track-window').value === text) return;
  $('track-window').value = text;
  windowChanged();
}
