// Annotations on the page: a GFF3, GenBank or BED file opened beside the genome (or bringing its
// own), its features matched to the genome's records, the spiral coloured by feature type or
// strand, the features under the pointer read out, a gene found by name, and the feature table.
// The annotation is read in a worker; nothing of it is used until the whole file has been read
// and matched, so a refused file leaves the page as it was.
import { readAnnotation } from '../workers/annotation_host.js';
import { annotationFormatOf } from '../io/annotations/open_annotation.js';
import { TYPE_CLASSES, countByClass } from '../io/annotations/feature_model.js';
import { matchFeatures } from '../io/annotations/matching.js';
import { buildSearchIndex } from '../io/annotations/search_index.js';
import { colourBases } from '../io/annotations/colouring.js';
import { featureLookup, describeFeature } from '../io/annotations/feature_lookup.js';
import { recordIndexOf } from '../io/records/file_index.js';
import { fileHead, START_BYTES } from '../io/file_head.js';
import { compressionOf, uncompressedName } from '../io/compression.js';
import { addColouring, refreshChoices, applyColouring, chooseColouring, chosenColouring } from '../view/colouring.js';
import { cloudData, cloudDrawn } from '../view/cloud_view.js';
import { liveFrame, framePoint } from '../view/frame_view.js';
import { setReadoutExtra } from '../view/hover.js';
import { highlightPoints, clearHighlight, spanPositions, highlightedCount } from '../view/features_view.js';
import { heldGenome, keepAnnotation, pageState } from './session.js';
import { followView } from './colour_tracks.js';
import * as panel from './panel.js';
import { fmt } from '../io/numbers.js';

const $ = (id) => document.getElementById(id);

// The colours of the classes, in TYPE_CLASSES' order, then 'none'.
const CLASS_RGB = [[66, 165, 245], [255, 167, 38], [239, 83, 80], [171, 71, 188], [141, 110, 99], [102, 187, 106]];
const NONE_RGB = [70, 70, 70];
const STRAND_RGB = { 1: [41, 182, 246], '-1': [255, 112, 67], 0: [189, 189, 189] };
const hex = (c) => `#${c.map((v) => v.toString(16).padStart(2, '0')).join('')}`;

let opened = null;   // {name, format, features, records, parseMs}: the annotation read last
let applied = null;  // what it is on the genome held: {key, matched, starts, engineStarts, ...}
let openGenome = null;  // main.js's openFile
let goToBase = null;    // main.js's goto
let asMove = (run) => run();  // main.js's move: going to a feature is a step back and forward go between
let gone = null;        // {feature, applied} of the feature whose span is highlighted
const shownListeners = [];

// The colourings that need an annotation opened.
export const ANNOTATION_COLOURINGS = ['feature-type', 'feature-strand'];

// Whether a file is an annotation by its name (past .gz or .bgz).
export function annotationByName(name) {
  return annotationFormatOf(uncompressedName(name || ''), '') !== null;
}

// Whether a file (decompressed already: a gzip's first bytes are not its lines) is an annotation
// by its first lines (a GFF3 header, a LOCUS line, BED's columns).
export async function annotationByContent(file) {
  const head = await fileHead(file, START_BYTES);
  if (compressionOf(head)) return false;
  return annotationFormatOf('', new TextDecoder().decode(head)) !== null;
}

// Opens an annotation file: refused whole with its line, or kept and used on the genome held, on
// the genome it carries, or on the next genome opened.
let serial = 0;  // annotations opened so far: each summary names the one it is of

export async function openAnnotation(file) {
  const name = file.name || 'annotation';
  serial += 1;
  panel.setStatusMore(`reading the annotation ${name}…`);
  const r = await readAnnotation(file, name);
  panel.setStatusMore(null);
  if (!r.ok) {
    panel.setStatus(`${r.message}\nThe annotation was not opened.`, true);
    keepAnnotation({ ...(pageState.annotation || {}), error: r.message, serial });
    return pageState;
  }
  opened = { name, format: r.format, features: r.features, records: r.records, parseMs: r.parseMs, fresh: true };
  applied = null;
  // The sequence it carries is the genome, unless the genome shown already has those very records.
  if (r.genome && !(await holdsRecords(r.records))) {
    await openGenome(r.genome);
    return pageState;
  }
  if (!heldGenome()) {
    keepAnnotation({ name, format: r.format, features: r.features.length, byClass: countByClass(r.features),
      pending: true, parseMs: r.parseMs, error: null, serial });
    panel.setStatus(`${name}: ${fmt(r.features.length)} features read; open the genome (FASTA) they annotate`);
    return pageState;
  }
  await genomeShown();
  return pageState;
}

// The record index of the genome held (its file is the decompressed one): the same the records'
// list made of it; null when there is none or it changed meanwhile.
async function heldIndex() {
  const genome = heldGenome();
  if (!genome) return null;
  const index = await recordIndexOf(genome.file);
  return heldGenome() === genome ? index : null;
}

// Whether the genome held has exactly these records, by name and length, in this order.
async function holdsRecords(records) {
  const index = await heldIndex();
  return Boolean(index) && index.records.length === records.length &&
    index.records.every((r, i) => r.name === records[i].name && r.length === records[i].length);
}

// After a genome is shown (or shown again): the annotation opened is matched to it, once per genome.
export async function genomeShown() {
  const genome = heldGenome();
  if (!opened || !genome) return;
  if (!applied || applied.key !== genome.key) {
    const t0 = performance.now();
    const index = await heldIndex();
    if (!index) return;
    applied = applyTo(genome.key, index);
    applied.applyMs = Math.round(performance.now() - t0);
  }
  keepAnnotation(summary());
  showSummary();
  const m = applied.matched;
  panel.setStatusMore([`${opened.name}: ${fmt(m.features.length)} features on ${fmt(applied.index.records.length)} records`,
    ...m.messages.map((text) => `${opened.name}: ${text}`)].join('\n'));
  refreshChoices();
  // A newly opened annotation shows itself: the spiral takes its feature types, unless another
  // colouring than geometry was chosen.
  if (opened.fresh && chosenColouring() === 'geometry') chooseColouring('feature-type');
  else applyColouring();
  opened.fresh = false;
  followView();  // the page's state says the colouring chosen
  for (const listener of shownListeners) await listener();
}

// listener() runs each time the annotation has been matched to the genome shown.
export function onAnnotationShown(listener) {
  shownListeners.push(listener);
}

// The name of the annotation on the genome shown, or null.
export function annotationShown() {
  return availableHere() ? opened.name : null;
}

function applyTo(key, index) {
  const records = index.records.map((r) => ({ name: r.name, length: r.length }));
  const matched = matchFeatures(opened.features, records);
  const starts = index.records.map((r) => r.helixgen.start);
  const engineStarts = index.records.map((r) => r.engine.start);
  const bases = colourBases(matched.features, starts, index.bases.helixgen);
  return { key, index, matched, starts, engineStarts, bases, byClass: countByClass(matched.features),
    lookup: featureLookup(matched.features, starts), search: buildSearchIndex(matched.features) };
}

function summary() {
  const m = applied.matched;
  return { name: opened.name, format: opened.format, features: m.features.length, byClass: applied.byClass,
    records: applied.index.records.length, unknown: m.unknown.count, pastEnd: m.pastEnd.count,
    messages: m.messages, pending: false, parseMs: opened.parseMs, applyMs: applied.applyMs, error: null, serial };
}

function showSummary() {
  $('annotation-panel').hidden = false;
  const c = applied.byClass;
  $('annotation-summary').textContent = `${opened.name} (${opened.format}): ${fmt(applied.matched.features.length)} features on ` +
    `${fmt(applied.index.records.length)} records\n` + TYPE_CLASSES.map((k) => `${k} ${fmt(c[k])}`).join(' · ');
  renderTable();
}

// ---- colourings --------------------------------------------------------------------------------

const availableHere = () => Boolean(applied && heldGenome() && applied.key === heldGenome().key);

function pointColours(strand, pick) {
  const rgb = new Uint8Array(3 * strand.count);
  const total = applied.bases.classes.length;
  for (let i = 0; i < strand.count; i++) {
    const b = strand.index ? strand.index[i] : i;
    const c = b < total ? pick(b) : NONE_RGB;
    rgb[3 * i] = c[0]; rgb[3 * i + 1] = c[1]; rgb[3 * i + 2] = c[2];
  }
  return rgb;
}

function noneCount(pickNone) {
  const s = cloudData().strands[0];
  let n = 0;
  for (let i = 0; i < s.count; i++) if (pickNone(s.index ? s.index[i] : i)) n++;
  return n;
}

addColouring('feature-type', {
  label: 'feature type',
  available: availableHere,
  colours: (strand) => {
    const { classes } = applied.bases;
    return pointColours(strand, (b) => (classes[b] ? CLASS_RGB[classes[b] - 1] : NONE_RGB));
  },
  legend: () => [{ title: 'Colour: feature type (features of each)' },
    ...TYPE_CLASSES.map((k, i) => ({ color: hex(CLASS_RGB[i]), label: k, count: applied.byClass[k] })),
    { color: hex(NONE_RGB), label: 'none (points of strand 1)', count: noneCount((b) => !applied.bases.classes[b]) }],
});

addColouring('feature-strand', {
  label: 'feature strand',
  available: availableHere,
  colours: (strand) => {
    const { classes, strands } = applied.bases;
    return pointColours(strand, (b) => (classes[b] ? STRAND_RGB[strands[b]] : NONE_RGB));
  },
  legend: () => {
    const n = { 1: 0, '-1': 0, 0: 0 };
    for (const f of applied.matched.features) n[f.strand] += 1;
    return [{ title: 'Colour: strand of the feature (features of each)' },
      { color: hex(STRAND_RGB[1]), label: '+ strand', count: n[1] },
      { color: hex(STRAND_RGB[-1]), label: '− strand', count: n[-1] },
      { color: hex(STRAND_RGB[0]), label: 'no strand', count: n[0] },
      { color: hex(NONE_RGB), label: 'none (points of strand 1)', count: noneCount((b) => !applied.bases.classes[b]) }];
  },
});

// ---- the read-out ------------------------------------------------------------------------------

function recordName(f) {
  return applied.index.records[f.record].name;
}

// The features under point index of a spiral's strand set, or vertex index of the engine's frame
// (the engine counts its bases as helixgen does up to its last one, so one lookup serves both).
function featuresAt(set, index) {
  if (!availableHere()) return [];
  const live = liveFrame();
  if (live && live.records) return applied.lookup.at((live.start + index) % live.length);
  const data = cloudData();
  if (data && data.kind === 'spiral') {
    const s = data.strands[set];
    return applied.lookup.at(s.index ? s.index[index] : index);
  }
  return [];
}

setReadoutExtra((set, index) => featuresAt(set, index).slice(0, 3).map((f) => describeFeature(f, recordName(f))).join('\n'));

// ---- search and going to a feature ------------------------------------------------------------

let lastSuggestMs = 0;

// Suggestions for query: [{feature, field, text}], timed.
export function suggestFeatures(query, limit = 12) {
  if (!availableHere()) return [];
  const t0 = performance.now();
  const found = applied.search.suggest(query, limit);
  lastSuggestMs = performance.now() - t0;
  return found;
}

function showSuggestions() {
  const list = $('feature-suggestions');
  list.textContent = '';
  for (const s of suggestFeatures($('feature-search').value)) {
    const li = document.createElement('li');
    const b = document.createElement('button');
    b.type = 'button';
    const f = s.feature;
    b.textContent = `${s.text} · ${f.type} ${recordName(f)}:${fmt(f.start + 1)}..${fmt(f.end)}`;
    b.addEventListener('click', () => { list.textContent = ''; goToFeature(f); });
    li.append(b);
    list.append(li);
  }
}

// Goes to feature f on the tab shown and highlights its span, as one move; resolves with the
// points highlighted.
export function goToFeature(f) {
  if (!availableHere()) return Promise.resolve(0);
  return asMove(async () => {
    await goToBase(featureFrom(f));
    return showFeature(f);
  });
}

// Where feature f starts in the sequence of the tab shown.
function featureFrom(f) {
  return (liveFrame() ? applied.engineStarts : applied.starts)[f.record] + f.start;
}

// Highlights feature f's span where the view stands now (the base gone to is the caller's);
// resolves with the points highlighted.
export async function showFeature(f) {
  if (!availableHere()) return 0;
  const from = featureFrom(f);
  const to = from + (f.end - f.start);
  let positions;
  if (liveFrame()) {
    const n = Math.min(liveFrame().count, to - from);
    positions = new Float32Array(6 * n);
    for (let set = 0; set < 2; set++) for (let j = 0; j < n; j++) positions.set(framePoint(set, j), 3 * (set * n + j));
  } else if (cloudData()) {
    positions = spanPositions(cloudData().strands, from, to);
  } else {
    return 0;
  }
  const drawn = cloudDrawn();
  highlightPoints(positions, drawn ? drawn.size : 4);
  $('feature-gone').textContent = `${f.type} ${f.gene || f.locusTag || f.id}: ${recordName(f)}:${fmt(f.start + 1)}..${fmt(f.end)}` +
    ` (${fmt(positions.length / 3)} points highlighted)`;
  gone = { feature: f, applied };
  return positions.length / 3;
}

// The feature whose span is highlighted on the genome shown, or null.
export function featureGone() {
  return gone && gone.applied === applied && availableHere() && highlightedCount() > 0 ? gone.feature : null;
}

// No feature highlighted.
export function clearFeature() {
  gone = null;
  clearHighlight();
  $('feature-gone').textContent = '';
}

// The features of the annotation on the genome shown on record (its index) from start to end, of
// type, named (ID or locus_tag) name when it is not null.
export function featuresSpanning({ record, start, end, type }, name) {
  if (!availableHere()) return [];
  return applied.matched.features.filter((f) => f.record === record && f.start === start && f.end === end && f.type === type
    && (name === null || f.id === name || f.locusTag === name));
}

// ---- the feature table -------------------------------------------------------------------------

const COLUMNS = [
  ['type', (f) => f.type], ['gene', (f) => f.gene], ['locus_tag', (f) => f.locusTag],
  ['product', (f) => f.product], ['record', (f) => recordName(f)], ['start', (f) => f.start + 1],
  ['end', (f) => f.end], ['strand', (f) => (f.strand > 0 ? '+' : f.strand < 0 ? '−' : '.')],
];
const TABLE_ROWS = 300;  // rows drawn at once; the filter finds the rest
let sortBy = { column: 4, down: false };

// The table's features after the filter, sorted: shown a TABLE_ROWS at a time.
export function tableFeatures(filter = $('feature-filter').value) {
  if (!availableHere()) return [];
  const q = filter.trim().toLowerCase();
  const get = COLUMNS[sortBy.column][1];
  const rows = applied.matched.features.filter((f) => !q || COLUMNS.some(([, g]) => String(g(f)).toLowerCase().includes(q)));
  const byPlace = (a, b) => a.record - b.record || a.start - b.start;
  rows.sort((a, b) => {
    const x = get(a), y = get(b);
    const c = typeof x === 'number' ? x - y : x < y ? -1 : x > y ? 1 : 0;
    return (sortBy.down ? -c : c) || byPlace(a, b);
  });
  return rows;
}

function renderTable() {
  const table = $('feature-table');
  if (!$('feature-table-box').open) { table.textContent = ''; return; }
  const rows = tableFeatures();
  table.textContent = '';
  const head = document.createElement('tr');
  COLUMNS.forEach(([name], k) => {
    const th = document.createElement('th');
    th.textContent = name + (sortBy.column === k ? (sortBy.down ? ' ▾' : ' ▴') : '');
    th.addEventListener('click', () => {
      sortBy = { column: k, down: sortBy.column === k ? !sortBy.down : false };
      renderTable();
    });
    head.append(th);
  });
  table.append(head);
  for (const f of rows.slice(0, TABLE_ROWS)) {
    const tr = document.createElement('tr');
    for (const [, get] of COLUMNS) {
      const td = document.createElement('td');
      td.textContent = String(get(f));
      tr.append(td);
    }
    tr.addEventListener('click', () => goToFeature(f));
    table.append(tr);
  }
  $('feature-table-note').textContent = rows.length > TABLE_ROWS
    ? `first ${fmt(TABLE_ROWS)} of ${fmt(rows.length)} features; the filter finds the rest` : `${fmt(rows.length)} features`;
}

// ---- events -----------------------------------------------------------------------------------

// handlers: {openFile(file), goto(position), move(run)} from main.js.
export function connectAnnotations({ openFile, goto, move }) {
  openGenome = openFile;
  goToBase = goto;
  if (move) asMove = move;
  $('annotation-file').addEventListener('change', (e) => {
    const f = e.target.files && e.target.files[0];
    e.target.value = '';  // the same file chosen again (edited meanwhile) is opened again
    if (f) openAnnotation(f);
  });
  $('feature-search').addEventListener('input', showSuggestions);
  $('feature-search').addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    const first = suggestFeatures($('feature-search').value, 1)[0];
    if (first) { $('feature-suggestions').textContent = ''; goToFeature(first.feature); }
  });
  $('feature-filter').addEventListener('input', renderTable);
  $('feature-table-box').addEventListener('toggle', renderTable);
}

// A new genome drops the highlight of the one before.
export function genomeChanged() {
  clearHighlight();
}

export const searchMs = () => lastSuggestMs;
