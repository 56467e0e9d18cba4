// Colour by a composition track: GC content, GC skew, cumulative GC skew or AT skew along the
// genome held, in a window the user sets, on the spiral drawn. The tracks are computed in their
// worker from the genome's own file (tracks/composition_worker.js); the points take the track's
// colour scale, the legend shows the scale with its numbers, and for a circular genome of one
// record the cumulative skew's minimum and maximum are marked as the likely origin and terminus
// of replication, named in the read-out and in a line of the status.
import { workerClient } from '../workers/worker_client.js';
import { TRACKS, defaultWindow } from '../tracks/composition.js';
import { trackScale, fillColours, colourAt, NO_DATA_RGB } from '../tracks/track_scale.js';
import { recolourCloud, cloudData, cloudCodes, cloudPoint, describeCloud, pickCloud } from '../view/cloud_view.js';
import { drawLegend, drawLegendLines } from '../view/legend.js';
import { setMark } from '../view/marks.js';
import { setHoverSource } from '../view/hover.js';
import { heldGenome, keptSpiral, shownPicture, coloured } from './session.js';
import { fmt } from '../io/numbers.js';

const $ = (id) => document.getElementById(id);
export const ORIGIN_COLOR = '#00e5ff';
export const TERMINUS_COLOR = '#ff4081';
const SCALE_STOPS = 11;

let client = null;
let asked = 0;       // the latest request; an older answer finds itself stale
let cached = null;   // {key, window, reply} of the last tracks computed

function worker() {
  if (!client) client = workerClient(new URL('../tracks/composition_worker.js', import.meta.url));
  return client;
}

// The choices the Colour by control lists for the composition tracks: [{value, label}].
export const TRACK_CHOICES = TRACKS.map((t) => ({ value: t.name, label: t.label }));

export function isTrack(name) {
  return TRACKS.some((t) => t.name === name);
}

// The window the field asks for, or the default for a genome of length bases when it is empty;
// null when it holds no whole number from 1.
function windowAsked(length) {
  const text = $('track-window').value.trim();
  if (text === '') return defaultWindow(length);
  return /^\d+$/.test(text) && Number(text) >= 1 ? Number(text) : null;
}

function statusLine(text) {
  $('status-tracks').textContent = text || '';
  $('status-tracks').hidden = !text;
}

function clearMarks() {
  setMark('origin', null);
  setMark('terminus', null);
}

// The spiral's own colours, legend and read-out again.
function showGeometry() {
  recolourCloud(null);
  const codes = cloudCodes();
  if (codes) drawLegend(codes.kind, codes.codes, codes.count);
  clearMarks();
  statusLine(null);
}

// Colours the spiral shown by choice ('geometry' or a track's name); resolves with whether the
// colouring was shown (false when a newer one, or nothing to colour, took its place).
export async function colourBy(choice) {
  const mine = ++asked;
  const spiral = keptSpiral();
  const genome = heldGenome();
  const picture = shownPicture();
  const onSpiral = picture && picture.view === 'spiral' && spiral && genome && cloudData();
  $('track-window').placeholder = spiral ? `${fmt(defaultWindow(spiral.length))} (default)` : '';
  if (!isTrack(choice) || !onSpiral) {
    if (onSpiral) showGeometry(); else { clearMarks(); statusLine(null); }
    coloured('geometry');
    return !isTrack(choice);
  }
  const window = windowAsked(spiral.length);
  if (window === null) {
    statusLine('window: give a whole number of bases from 1');
    return false;
  }
  const t0 = performance.now();
  let reply;
  if (cached && cached.key === genome.key && cached.window === window) {
    reply = cached.reply;
  } else {
    statusLine(`computing the composition tracks (window ${fmt(window)} bases)…`);
    try {
      reply = await worker().request({ op: 'file', file: genome.file, key: genome.key, window });
    } catch (e) {
      reply = { ok: false, failure: e.failure || { message: e.message } };
    }
    if (reply.ok) cached = { key: genome.key, window, reply };
  }
  if (mine !== asked || heldGenome() !== genome || keptSpiral() !== spiral || !cloudData()) return false;
  if (!reply.ok) {
    statusLine(`composition tracks: ${reply.failure.message}`);
    return false;
  }
  show(choice, reply, window);
  const track = reply.tracks[choice];
  coloured(choice, { name: choice, window: reply.window, min: track.min, max: track.max,
    origin: reply.origin === null ? null : reply.origin + 1, terminus: reply.terminus === null ? null : reply.terminus + 1,
    length: reply.length, ms: reply.ms, readMs: reply.readMs, shownMs: performance.now() - t0 });
  return true;
}

function show(choice, reply, window) {
  const track = reply.tracks[choice];
  const scale = trackScale(choice, track.min, track.max);
  const strands = cloudData().strands;
  const rgbs = strands.map((s) => fillColours(scale, valuesFor(track.values, s.count)));
  recolourCloud(rgbs);
  const label = TRACKS.find((t) => t.name === choice).label;
  const lines = [{ title: choice === 'cumulative_gc_skew' ? `Colour: ${label}` : `Colour: ${label}, window ${fmt(reply.window)} bases` },
    { scale: { stops: scaleStops(scale.kind), ticks: scale.ticks } }];
  if (track.min === track.min) lines.push({ title: `lowest ${valueText(choice, track.min)}, highest ${valueText(choice, track.max)}` });
  lines.push({ color: `rgb(${NO_DATA_RGB.join(', ')})`, label: 'no data (no A, C, G or T in the window)', count: countNaN(track.values, strands[0].count) });
  const n = strands[0].count;
  const origin = reply.origin, terminus = reply.terminus;
  if (origin !== null) {
    lines.push({ color: ORIGIN_COLOR, label: 'likely origin of replication, base', count: origin + 1 },
      { color: TERMINUS_COLOR, label: 'likely terminus of replication, base', count: terminus + 1 });
    setMark('origin', origin < n ? cloudPoint(0, origin) : null, ORIGIN_COLOR);
    setMark('terminus', terminus < n ? cloudPoint(0, terminus) : null, TERMINUS_COLOR);
    statusLine(`likely origin of replication at base ${fmt(origin + 1)}, terminus at base ${fmt(terminus + 1)}` +
      ' (the cumulative GC skew\'s minimum and maximum, 1-based)');
  } else {
    clearMarks();
    statusLine(reply.records > 1 ? `no origin or terminus marked: the genome has ${fmt(reply.records)} records, not one circular chromosome` : null);
  }
  drawLegendLines(lines);
  setHoverSource({ pick: pickCloud, point: cloudPoint, enabled: () => Boolean(cloudData()),
    describe: (set, i) => describeTracked(set, i, choice, label, track.values, origin, terminus) });
}

// The track's values for a strand of count points: point i is base i; past the genome, no data.
function valuesFor(values, count) {
  if (count <= values.length) return values.subarray(0, count);
  const out = new Float32Array(count).fill(NaN);
  out.set(values);
  return out;
}

function countNaN(values, count) {
  let k = 0;
  for (let i = 0; i < Math.min(count, values.length); i++) if (values[i] !== values[i]) k++;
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

function describeTracked(set, i, choice, label, values, origin, terminus) {
  let text = `${describeCloud(set, i)}\n${label}  ${valueText(choice, i < values.length ? values[i] : NaN)}`;
  if (i === origin) text += `\nlikely origin of replication (base ${fmt(i + 1)}, 1-based)`;
  if (i === terminus) text += `\nlikely terminus of replication (base ${fmt(i + 1)}, 1-based)`;
  return text;
}

// The colouring chosen, shown again on whatever is drawn now (a new spiral, or none).
export function followView() {
  return colourBy($('colour-by').value);
}

// Sets up the Colour by control's track entries and the window field.
export function connectTracks() {
  const select = $('colour-by');
  for (const c of TRACK_CHOICES) select.append(new Option(c.label, c.value));
  select.addEventListener('change', () => colourBy(select.value));
  $('track-window').addEventListener('change', () => { if (isTrack(select.value)) colourBy(select.value); });
}
