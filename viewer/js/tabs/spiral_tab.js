// helixgen's tab: the spiral of the genome held, computed in the generator's workers and drawn
// whole; Save CSV writes the very CSV helixgen writes.
import { generateSpiral, spiralCsv, cancelSpiral } from '../workers/generator_host.js';
import { clearFrames } from '../view/frame_view.js';
import {
  showCloud, clearCloud, cloudDefaults, buildCloudIndex, cloudPoint, cloudData, useCloudHover,
} from '../view/cloud_view.js';
import { setHoverSource, pin } from '../view/hover.js';
import { clearLegend } from '../view/legend.js';
import { applyColouring } from '../view/colouring.js';
import { lookAtPoint } from '../view/scene.js';
import {
  pageState, current, heldGenome, spiralCsvName, keepSpiral, keptSpiral, shown, hidePicture, shownPicture,
  pickReady, takeView,
} from '../app/session.js';
import * as panel from '../app/panel.js';
import { failureText, fail } from '../app/load_failure.js';
import { failureOf } from '../io/failures.js';
import { fmt } from '../io/numbers.js';
import { ENGINE_MAX_BASES } from '../io/records/record_index.js';

// Every base, up to the engine's cap, unless the page asks for another count: the page holds a
// spiral that long whole, about 250 bytes a base (both strands) across the workers, the page and
// WebGL, 4.0 GiB at the cap as measured.
export const SPIRAL_DEFAULT_MAX = ENGINE_MAX_BASES;

export async function runSpiral(gen, t0 = performance.now()) {
  const { file, key, name } = heldGenome();
  takeView(null);
  clearFrames();
  panel.showSection('spiral');
  const count = panel.spiralCount();
  const kept = keptSpiral();
  if (kept && kept.key === key && kept.asked === count && kept.data) return drawSpiral(gen, kept, t0);
  // The workers' points of the spiral shown go as the new run begins: so does the picture, and
  // with it what Save CSV, Save PNG and go to base would act on.
  keepSpiral(null);
  hideSpiral();
  panel.setStatus(`${name}: helixgen computes the spiral…`);
  panel.setProgress(0);
  panel.showSpiralRunning(true);
  let res;
  try {
    res = await generateSpiral(file, key, count === null ? -1 : count, SPIRAL_DEFAULT_MAX,
      (done, total) => { if (current(gen)) panel.setProgress(total ? done / total : 0); });
  } catch (e) {
    res = { ok: false, failure: failureOf(e) };
  }
  if (!current(gen)) return pageState;
  panel.showSpiralRunning(false);
  panel.setProgress(null);
  const loaderLines = res.report || '';
  panel.showSpiralReport(loaderLines + (res.statistics || ''));
  if (!res.ok && res.failure.kind === 'cancelled') return fail(gen, name, CANCELLED);
  if (!res.ok) return fail(gen, name, failureText(res.failure, 'helixgen'));
  if (res.length === 0) return fail(gen, name, 'the FASTA file has no bases');
  const spiral = { key, asked: count, count: res.count, length: res.length, stdout: loaderLines,
    statistics: res.statistics, generateMs: res.generateMs, replyMs: Math.round(performance.now() - t0),
    data: { kind: 'spiral', lines: 2 * res.count, frames: 0, strands: res.strands } };
  keepSpiral(spiral);
  // The count made, unless the field was changed meanwhile: that is the user's next wish.
  if (panel.spiralCount() === count) panel.showSpiralCount(res.count);
  return drawSpiral(gen, spiral, t0);
}

const CANCELLED = 'the spiral was cancelled before it was done; compute makes it again';

// Stops the spiral being made, if one is: a newer load, another tab, or the cancel button.
// Returns whether one was.
export function cancelSpiralRun() {
  const was = cancelSpiral();
  if (was) {
    panel.showSpiralRunning(false);
    panel.setProgress(null);
  }
  return was;
}

function hideSpiral() {
  clearCloud();
  clearLegend();
  setHoverSource(null);
  panel.enableSaveCsv(false);
  panel.enableControls(false);
  panel.showGotoLimit(null);
  hidePicture();
}

async function drawSpiral(gen, spiral, t0) {
  panel.showSpiralReport(spiral.stdout + spiral.statistics);
  panel.showTab('spiral');
  panel.showStyle(cloudDefaults(spiral.data));
  showCloud(spiral.data, panel.drawStyle());
  useCloudHover();
  applyColouring();
  panel.showGotoLimit(spiral.count > 0 ? spiral.count - 1 : null);
  spiral.shownMs = Math.round(performance.now() - t0);
  const n = spiral.count;
  shown(gen, { kind: 'spiral', points: 2 * n, perStrand: [n, n], frames: 0, loadMs: spiral.shownMs },
    { name: heldGenome().name, view: 'spiral' });
  panel.setStatus(`${heldGenome().name}\nhelixgen spiral: ${fmt(n)} points per strand of ${fmt(spiral.length)} bases` +
    ` (generated in ${(spiral.generateMs / 1000).toFixed(2)} s in WebAssembly)`);
  panel.enableSaveCsv(true);
  panel.enableControls(true);
  if (await buildCloudIndex()) pickReady(gen);
  return pageState;
}

// Index of the point of strand 1 that stands for base position, or -1.
// The point of strand 1 that stands for base position, or -1.
export function pointAt(position) {
  const s = cloudData().strands[0];
  if (position < s.count && (!s.index || s.index[position] === position)) return position;
  if (s.index) for (let i = 0; i < s.count; i++) if (s.index[i] === position) return i;
  return -1;
}

// Marks the point of base position (strand 1), turns the camera to it and reads it out; false
// when no point stands for it.
export function gotoPoint(position) {
  if (!cloudData()) return false;
  const i = pointAt(position);
  if (i < 0) return false;
  pin(0, i);
  lookAtPoint(...cloudPoint(0, i));
  return true;
}

// Resolves with the CSV as a Blob once the download is offered; a progress bar runs meanwhile.
export async function saveCsv() {
  const picture = shownPicture();
  if (!picture || picture.view !== 'spiral' || !keptSpiral()) return null;  // no spiral on screen
  const { name } = picture;
  panel.setProgress(0, 'save-progress');
  panel.enableSaveCsv(false);
  let res;
  try {
    res = await spiralCsv((done, total) => panel.setProgress(total ? done / total : 0, 'save-progress'));
  } catch (e) {
    res = { ok: false, failure: failureOf(e) };
  } finally {
    panel.setProgress(null, 'save-progress');
    panel.enableSaveCsv(Boolean(keptSpiral()));
  }
  if (!res.ok) {
    // A new spiral begun meanwhile has the status now; its own run says how it goes.
    if (res.failure.kind !== 'cancelled') panel.setStatus(`${name || 'Save CSV'}: ${res.failure.message}`, true);
    return null;
  }
  offerDownload(res.blob, spiralCsvName(name));
  return res.blob;
}

// Offers blob as a download of the name given.
export function offerDownload(blob, fileName) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = fileName;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60_000);
}
