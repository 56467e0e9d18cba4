// A spiral or frames CSV, read in workers and drawn whole; neither FASTA tab applies to it.
import { readCsv } from '../workers/loading.js';
import { clearFrames } from '../view/frame_view.js';
import { showCloud, cloudDefaults, buildCloudIndex, cloudCodes, useCloudHover } from '../view/cloud_view.js';
import { drawLegend } from '../view/legend.js';
import { pageState, current, dropGenome, progressed, shown, pickReady, takeView } from '../app/session.js';
import * as panel from '../app/panel.js';
import { fail } from '../app/load_failure.js';
import { failureOf } from '../io/failures.js';
import { fmt } from '../io/numbers.js';


export async function loadCsv(gen, file, name, showNothing) {
  const t0 = performance.now();
  panel.setProgress(0);
  panel.enableControls(false);
  let data;
  try {
    data = await readCsv(file, (done, total) => {
      if (!current(gen)) return;
      progressed(gen, total ? done / total : 0);
      panel.setProgress(pageState.progress);
      panel.setStatus(`Reading ${name}: ${(done / 1e6).toFixed(0)} of ${(total / 1e6).toFixed(0)} MB`);
    });
  } catch (e) {
    if (current(gen)) showNothing();
    return fail(gen, name, failureOf(e, 'read').message);
  }
  if (!current(gen)) return pageState;
  showNothing();
  dropGenome();
  takeView(null);
  clearFrames();
  panel.showTab(null);
  panel.showSection(null);
  panel.showStyle(cloudDefaults(data));
  showCloud(data, panel.drawStyle());
  useCloudHover();
  const { kind, codes, count } = cloudCodes();
  drawLegend(kind, codes, count);
  panel.showGotoLimit(data.kind === 'spiral' && data.strands[0].count > 0 ? data.strands[0].count - 1 : null);
  const ms = performance.now() - t0;
  const [a, b] = data.strands;
  shown(gen, { kind: data.kind, points: a.count + b.count, perStrand: [a.count, b.count],
    frames: data.frames, loadMs: Math.round(ms) }, { name, view: 'csv' });
  const what = data.kind === 'spiral'
    ? `${fmt(a.count)} points per strand`
    : `${fmt(data.frames)} frame${data.frames === 1 ? '' : 's'}, ${fmt(a.count)} + ${fmt(b.count)} vertices`;
  panel.setStatus(`${name}\n${what} (${fmt(a.count + b.count)} drawn), read in ${(ms / 1000).toFixed(1)} s`);
  panel.setProgress(null);
  panel.enableControls(true);
  if (await buildCloudIndex()) pickReady(gen);
  return pageState;
}
