// The viewer page: routes a chosen or dropped file to the view that fits it, and the panel's
// controls to the view shown. A FASTA genome goes to the engine (frames played along the genome,
// engine_tab.js) or to helixgen (its spiral, spiral_tab.js), as the tab says; a CSV is read in
// workers and drawn whole (csv_tab.js).
import { classifyFile } from '../io/input_checks.js';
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
  runEngine, restyleFrames, showStart, gotoBase, moveStart, step, resetFrames, startPlaying, stopPlaying,
  togglePlaying,
} from '../tabs/engine_tab.js';
import { runSpiral, saveCsv, gotoPoint, cancelSpiralRun } from '../tabs/spiral_tab.js';
import { loadCsv } from '../tabs/csv_tab.js';
import { savePicture, connectKeeping } from './keep_controls.js';
import { connectTracks, followView } from './colour_tracks.js';
import {
  annotationByName, annotationByContent, openAnnotation, genomeShown, genomeChanged, connectAnnotations,
} from './annotation_panel.js';
import { connectViewState, opening, loading, opened, move } from './view_state.js';
import { registerPageParts } from './view_parts.js';
import { connectShareLink } from './share_link.js';

// Opens a File or Blob; resolves with the state when it is drawn or has failed.
export async function openFile(file) {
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

async function route(gen, file, name, restore) {
  stopPlaying();
  if (await annotationByContent(file).catch(() => false)) return annotationInstead(gen, file);
  if (!current(gen)) return pageState;
  panel.setStatus(`Reading ${name}…`);
  const kind = await classifyFile(file).catch((e) => ({ failure: { kind: 'read', message: `could not read the file: ${e.message || e}` } }));
  if (!current(gen)) return pageState;
  if (kind.failure) {
    showNothing();
    return fail(gen, name, kind.failure.message);
  }
  if (kind.kind === 'csv') return followed(loadCsv(gen, file, name, showNothing));
  showNothing();
  holdGenome(file, name);
  panel.enableSaveCsv(false);
  panel.showSpiralCount(null);
  panel.showSpiralReport('');
  await loading(restore);
  if (!current(gen)) return pageState;
  return runTab(gen, panel.chosenTabName());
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
  return followed(tab === 'spiral' ? runSpiral(gen) : runEngine(gen));
}

// The colouring chosen follows each new picture: the load resolves once it is shown.
async function followed(run) {
  const state = await run;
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

// Go to a base as the user asks: a move back and forward go between.
function goto(position) {
  return move(async () => viewParts.gone(position, await gotoBaseShown(position)));
}

// Saves the picture shown as NAME.VIEW.png (the tab's view: engine or spiral; a CSV's picture
// is NAME.png), at the picture width's field (NAME.VIEW@WIDTHpx.png), NAME.VIEW@2x.png at twice
// the size; resolves with the Blob, or null with nothing shown (keep_controls.js).
const savePng = savePicture;

const viewParts = registerPageParts({ goto: gotoBaseShown, restyle, showStart });
connectViewState({ rerun: () => rerun(panel.chosenTabName()) });
connectShareLink();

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

connectAnnotations({ openFile, goto });

// Both modules start while the page waits for a file; without them (the page served from its
// source directory) only CSV files open.
setTimeout(() => {
  warmEngine().catch(() => {});
  warmGenerator().catch(() => {});
}, 0);

// Hooks for the tests, only when the page is opened with ?test.
if (new URLSearchParams(location.search).has('test')) {
  import('./test_hooks.js').then((m) => m.install({ state: pageState, openFile, saveCsv, savePng, goto, showStart,
    startPlaying, stopPlaying, pinnedPoint, openAnnotation }));
}
