// The viewer page: routes a chosen or dropped file to the view that fits it, and the panel's
// controls to the view shown. A FASTA genome goes to the engine (frames played along the genome,
// engine_tab.js) or to helixgen (its spiral, spiral_tab.js), as the tab says; a CSV is read in
// workers and drawn whole (csv_tab.js).
import { classifyFile, mayBeCsv } from '../io/input_checks.js';
import { fileHead, START_BYTES } from '../io/file_head.js';
import { openable, warmDecompression } from '../workers/openable.js';
import { clearCloud, fitCloud, setCloudStyle } from '../view/cloud_view.js';
import { clearFrames, liveFrame } from '../view/frame_view.js';
import { clearLegend } from '../view/legend.js';
import { setStrandMask, setHoverSource, clearHover, pinnedPoint } from '../view/hover.js';
import { warmEngine } from '../workers/engine_host.js';
import { warmGenerator } from '../workers/generator_host.js';
import {
  pageState, begin, current, failed, holdGenome, heldGenome, dropGenome, hidePicture,
} from './session.js';
import * as panel from './panel.js';
import { fail } from './load_failure.js';
import {
  runEngine, startEngine, restyleFrames, showStart, gotoBase, moveStart, step, resetFrames, startPlaying, stopPlaying,
  togglePlaying,
} from '../tabs/engine_tab.js';
import { runSpiral, saveCsv, gotoPoint, cancelSpiralRun } from '../tabs/spiral_tab.js';
import { loadCsv } from '../tabs/csv_tab.js';
import { viewPng } from '../view/save_png.js';
import { setBaseNamer } from '../view/hover.js';
import { setMark } from '../view/marks.js';
import { cloudData, cloudPoint } from '../view/cloud_view.js';
import { pointAt } from '../tabs/spiral_tab.js';
import { wholeNumberOf } from '../io/records/base_position.js';
import {
  chosenRecord, clearRecords, connectRecords, describeShownBase, listRecords, parseShownBase, shownRecords, shownStarts,
} from './records_panel.js';
import { savePicture, connectKeeping } from './keep_controls.js';
import { connectTracks, followView } from './colour_tracks.js';
import {
  annotationByName, annotationByContent, openAnnotation, genomeShown, genomeChanged, connectAnnotations,
} from './annotation_panel.js';
import { connectViewState, opening, loading, opened, move, restoringLoad } from './view_state.js';
import { registerPageParts } from './view_parts.js';
import { registerRecordPart } from './record_part.js';
import { registerAnnotationLink } from './annotation_link.js';
import { registerColourParts } from './colour_part.js';
import { registerFeatureParts } from './feature_part.js';
import { markLoad } from '../io/load_marks.js';
import { connectShareLink } from './share_link.js';

// Opens a File or Blob; resolves with the state when it is drawn or has failed.
export async function openFile(file) {
  markLoad('chosen');
  const name = file.name || 'file';
  if (annotationByName(name)) return openAnnotation(file);
  cancelSpiralRun();  // a spiral still being made is of the file before
  const gen = begin(name);
  try {
    // A link's view of this very file is set as it opens.
    const restore = await opening(file);
    const state = await route(gen, file, name, restore);
    if (current(gen) && state.ready) await genomeShown();
    await opened(restore, current(gen) && state.ready);
    return pageState;
  } catch (e) {
    // A fault of the page's own: said, rather than left loading for ever.
    return fail(gen, name, `the page failed: ${e.message}`);
  }
}

let decompressing = null;  // the decompression of the file opened last, stopped by a newer one

async function route(gen, file, name, restore) {
  stopPlaying();
  panel.setStatus(`Reading ${name}…`);
  if (decompressing) decompressing.abort();
  decompressing = new AbortController();
  const plain = await openable(file, { name, signal: decompressing.signal,
    onProgress: (done) => { if (current(gen)) panel.setStatus(`Decompressing ${name}… ${(done / 1e6).toFixed(1)} MB`); } });
  if (!current(gen)) return pageState;
  if (plain.failure) {
    clearRecords();
    showNothing();
    return fail(gen, name, plain.failure.message);
  }
  // A file that says nothing by its name is told an annotation by its first lines, decompressed:
  // the annotation's reader then gets them as they are, under the name dropped.
  const annotation = await annotationByContent(plain.file).catch(() => false);
  if (!current(gen)) return pageState;
  if (annotation) return annotationInstead(gen, plain.compressed ? new File([plain.file], file.name || name) : file);
  file = plain.file;  // what every reader below reads: the decompressed file of a gzip
  // The engine's tab shows the engine's report first: the engine reads the file while the page
  // checks it. A link's view may choose another tab, and a CSV goes to its own readers, so those
  // wait for the checks.
  const tab = panel.chosenTabName();
  if (tab !== 'spiral' && !restore.match) {
    const head = await fileHead(file, START_BYTES).catch(() => null);
    if (!current(gen)) return pageState;
    if (head && !mayBeCsv(head, file.name)) startEngine(file, name);
  }
  clearRecords();  // the records listed are of the file before (an annotation keeps them)
  const kind = await classifyFile(file).catch((e) => ({ failure: { kind: 'read', message: `could not read the file: ${e.message || e}` } }));
  if (!current(gen)) return pageState;
  if (kind.failure) {
    showNothing();
    return fail(gen, name, kind.failure.message);
  }
  if (kind.kind === 'csv') return followed(loadCsv(gen, file, name, showNothing));
  // The records are indexed (one streaming pass over the file on the page's thread) while
  // helixgen computes a spiral, which takes it seconds; on the engine's tab, once its report and
  // first frame are drawn, which need none of it. Their marks follow.
  const list = () => listRecords(file, name).catch(() => null);
  let listing = tab === 'spiral' ? list() : null;
  const state = await showGenome(gen, file, name, restore);
  if (!listing && current(gen)) listing = list();
  if (await listing && current(gen)) markRecordStarts();
  return state;
}

// Shows a genome (a file, or one record of it alone) on the tab chosen; restore, a shared link's
// view of the file opening, if any.
async function showGenome(gen, file, name, restore) {
  showNothing();
  holdGenome(file, name);
  panel.enableSaveCsv(false);
  panel.showSpiralCount(null);
  panel.showSpiralReport('');
  if (restore) await loading(restore);
  if (!current(gen)) return pageState;
  return runTab(gen, panel.chosenTabName());
}

// A record chosen in the records' list (or the whole file again), shown as a file of its own; as
// part of a view set from a link or the history, with that view's 'load' parts.
async function showChosen(file, name) {
  cancelSpiralRun();
  stopPlaying();
  const gen = begin(name);
  const state = await showGenome(gen, file, name, restoringLoad());
  if (current(gen) && state.ready) await genomeShown();
  return state;
}

// The program whose sequence the view shown counts bases in.
const shownProgram = () => (liveFrame() ? 'engine' : 'helixgen');

// Each record's start, marked on the whole spiral of a file of several records.
let startMarks = [];
function markRecordStarts() {
  for (const m of startMarks) setMark(m, null);
  startMarks = [];
  const starts = shownStarts('helixgen');
  if (liveFrame() || !cloudData() || cloudData().kind !== 'spiral' || starts.length < 2) return;
  for (const s of starts) {
    const i = pointAt(s.baseIndex);
    if (i < 0) continue;
    const m = `record-start-${s.record}`;
    setMark(m, cloudPoint(0, i), '#7fdbff');
    startMarks.push(m);
  }
}

// A file that its first lines show to be an annotation: opened as one, and the genome held (if
// any) shown again as a load of its own, from what its tab kept.
async function annotationInstead(gen, file) {
  const tab = panel.shownTab();
  await openAnnotation(file);
  if (!current(gen)) return pageState;  // it brought its own genome, or another file came
  if (!heldGenome() || !tab) {
    failed(gen, null);
    return pageState;
  }
  return rerun(tab);
}

function showNothing() {
  genomeChanged();
  clearCloud();
  clearFrames();
  clearLegend();
  setHoverSource(null);
  dropGenome();
  panel.showSection(null);
  panel.enableControls(false);
  panel.showGotoLimit(null);
  hidePicture();
}

function runTab(gen, tab) {
  return followed(tab === 'spiral' ? runSpiral(gen) : runEngine(gen), gen);
}

// The colouring chosen follows each new picture, and so do the records' marks: the load resolves
// once it is shown.
async function followed(run, gen) {
  const state = await run;
  if (gen !== undefined && current(gen)) markRecordStarts();
  await followView();
  return state;
}

// The genome held, shown again on tab (or with a new count on the spiral's tab).
function rerun(tab) {
  if (!heldGenome()) return null;
  cancelSpiralRun();
  const gen = begin(heldGenome().name);
  return runTab(gen, tab).then(async (state) => {
    if (current(gen) && state.ready) await genomeShown();
    return state;
  });
}

function restyle() {
  const style = panel.drawStyle();
  setStrandMask((style.strands[0] ? 1 : 0) | (style.strands[1] ? 2 : 0));
  setCloudStyle(style);
  restyleFrames();
  clearHover();
}

// Go to a base: the engine's frames start there; on a spiral its point is marked and looked at.
// What cannot be gone to is said under the status, which still tells what is shown.
async function gotoBaseShown(position) {
  const refused = gotoRefusal(position);
  panel.setStatusNote(refused && `go to base: ${refused}`);
  if (refused) return false;
  const done = liveFrame() ? await gotoBase(position) : gotoPoint(position);
  if (!done) panel.setStatusNote(`go to base: no point stands for base ${position}`);
  return done;
}

function gotoRefusal(position) {
  if (position === null) return 'give a whole number from 0';
  const live = liveFrame();
  if (live && position >= live.length) return `${position} is past the genome's last base, ${live.length - 1}`;
  return null;
}

// Go to a base as the user asks: a move back and forward go between. asked is a base index, or
// the field's text: record:position, a record's name or a base index, read against the records
// shown.
function goto(asked) {
  let position = asked;
  if (typeof asked === 'string') {
    if (shownRecords()) {
      const r = parseShownBase(asked, shownProgram());
      if (!r.ok) {
        panel.setStatusNote(`go to base: ${r.message}`);
        return Promise.resolve(false);
      }
      position = r.baseIndex;
    } else {
      position = wholeNumberOf(asked);
      if (Number.isNaN(position)) position = null;
    }
  }
  return move(async () => viewParts.gone(position, await gotoBaseShown(position)));
}

// Saves the picture shown as NAME.VIEW.png (the tab's view: engine or spiral; a CSV's picture
// is NAME.png), at the picture width's field (NAME.VIEW@WIDTHpx.png), NAME.VIEW@2x.png at twice
// the size; resolves with the Blob, or null with nothing shown (keep_controls.js).
const savePng = savePicture;

const viewParts = registerPageParts({ goto: gotoBaseShown, restyle, showStart });
// In this order: a part's apply may read what one before it set.
registerRecordPart();
registerAnnotationLink();
registerColourParts();
registerFeatureParts();
connectViewState({ rerun: () => rerun(panel.chosenTabName()) });
connectShareLink();
connectRecords(showChosen, move);
setBaseNamer((baseIndex) => describeShownBase(baseIndex, shownProgram()));

panel.connect({
  openFile,
  tab: (t) => rerun(t),
  style: restyle,
  play: togglePlaying,
  step,
  position: moveStart,
  spiralRun: () => rerun('spiral'),
  spiralCancel: cancelSpiralRun,
  saveCsv,
  savePng,
  goto,
  resetView: () => { if (!resetFrames()) fitCloud(); },
});
connectTracks();
connectKeeping();

connectAnnotations({ openFile, goto, move });

// Both modules start while the page waits for a file, and so does the worker that decompresses a
// gzip; without the modules (the page served from its source directory) only CSV files open.
setTimeout(() => {
  warmDecompression();
  warmEngine().catch(() => {});
  warmGenerator().catch(() => {});
}, 0);

// Hooks for the tests, only when the page is opened with ?test.
if (new URLSearchParams(location.search).has('test')) {
  import('./test_hooks.js').then((m) => m.install({ state: pageState, openFile, saveCsv, savePng, goto, showStart,
    startPlaying, stopPlaying, pinnedPoint, openAnnotation, records: { shown: shownRecords, chosen: chosenRecord } }));
}
