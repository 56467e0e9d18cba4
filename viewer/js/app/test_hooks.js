// Hooks for the end-to-end tests, installed only when the page is opened with ?test.
import { camera, controls, scene, screenPosition, renderCount, drawProgress, renderWhole, renderShare } from '../view/scene.js';
import { pickAt, readout } from '../view/hover.js';
import { cloudData, cloudPoint, cloudDrawn } from '../view/cloud_view.js';
import { liveFrame, framePoint, framesDrawn } from '../view/frame_view.js';
import { legendLines } from '../view/legend.js';
import { mark } from '../view/marks.js';
import * as panel from './panel.js';
import * as annotations from './annotation_panel.js';
import { highlightedCount } from '../view/features_view.js';
import { chooseColouring, colouringChoices } from '../view/colouring.js';
import { viewFragment, restoringView } from './view_state.js';
import { copyLink } from './share_link.js';
import { requestFrame, timeFrames, engineMemory } from '../workers/engine_host.js';
import { generatorMemory } from '../workers/generator_host.js';
import { indexPasses } from '../io/records/file_index.js';

export function install({ state, openFile, saveCsv, savePng, goto, showStart, startPlaying, stopPlaying, pinnedPoint, openAnnotation,
  records }) {
  window.viewerState = state;
  window.loadFile = openFile;
  window.loadText = (text, name = 'text') => openFile(new File([text], name));
  window.viewerTest = {
    // Client (page) coordinates of the k-th point of a strand (1 or 2), as drawn now.
    screenPositionOf(k, strand = 1) {
      return screenPosition(...(liveFrame() ? framePoint(strand - 1, k) : cloudPoint(strand - 1, k)));
    },
    // Screen positions of every point of a strand, as a flat [x0, y0, x1, y1, ...] array.
    screenPositions(strand = 1) {
      const live = liveFrame();
      const n = live ? live.count : cloudData().strands[strand - 1].count;
      const out = new Array(2 * n);
      for (let k = 0; k < n; k++) {
        const p = this.screenPositionOf(k, strand);
        out[2 * k] = p.x; out[2 * k + 1] = p.y;
      }
      return out;
    },
    pickAt(x, y) { const h = pickAt(x, y); return h && { strand: h.set + 1, k: h.index }; },
    readout,
    render: () => renderWhole(),
    // The whole picture drawn on the screen in one part: the same pixels whatever the parts' sizes came to.
    renderAtOnce: () => renderShare(Number.MAX_SAFE_INTEGER),
    // Pictures begun, parts drawn, whether the whole set is on screen.
    drawProgress,
    // What the panel's controls say, and what the scene draws.
    controls() {
      const style = panel.drawStyle();
      return { tab: panel.shownTab(), points: style.points, lines: style.lines, strands: style.strands,
        size: style.size, byDimension: style.byDimension };
    },
    drawn() {
      const live = liveFrame();
      const d = live ? framesDrawn() : cloudDrawn();
      return d && { view: live ? 'engine' : cloudData().kind, ...d };
    },
    legend: () => legendLines(),
    // Go to a base; what is marked and read out afterwards.
    goto,
    pinned: () => pinnedPoint(),
    // The records of what is shown ({name, length, ...} each) and the one chosen alone, or null.
    records: () => {
      const index = records.shown();
      return index && { chosen: records.chosen(), records: index.records.map((r) => ({ name: r.name, length: r.length })) };
    },
    // Passes over a file to index its records, since the page opened: one per file opened.
    indexPasses,
    mark: (name) => mark(name),
    // Save PNG at scale, as the bytes of the PNG.
    async png(scale) { const b = await savePng(scale); return Array.from(new Uint8Array(await b.arrayBuffer())); },
    cameraZ() { return camera.position.z; },
    // The camera's position and target as numbers, the view's fragment, Copy link's result.
    camera: () => ({ position: camera.position.toArray(), target: controls.target.toArray() }),
    viewFragment,
    restoringView,
    copyLink,
    renders: renderCount,
    // The engine worker's records at start as bytes (strand 1 then strand 2), without drawing.
    async frameBytes(start) {
      const r = await requestFrame(start);
      return { result: r.result, ms: r.ms, bytes: r.result > 0 ? Array.from(new Uint8Array(r.buffer)) : [] };
    },
    showStart,
    play: startPlaying,
    pause: stopPlaying,
    timeFrames,
    // Bytes held: both modules' memories, the buffers handed to WebGL, the page's JS heap.
    async memory() {
      let gpu = 0;
      const seen = new Set();
      scene.traverse((o) => {
        if (!o.geometry) return;
        for (const a of Object.values(o.geometry.attributes)) {
          const arr = a.isInterleavedBufferAttribute ? a.data.array : a.array;
          if (!seen.has(arr)) { seen.add(arr); gpu += arr.byteLength; }
        }
        if (o.geometry.index && !seen.has(o.geometry.index.array)) { seen.add(o.geometry.index.array); gpu += o.geometry.index.array.byteLength; }
      });
      return { engineWasm: await engineMemory(), generatorWasm: await generatorMemory(), gpuBuffers: gpu,
        jsHeap: performance.memory ? performance.memory.usedJSHeapSize : null };
    },
    // Annotations: open one; suggestions for a query and the milliseconds they took; go to the
    // first suggestion (points highlighted); the features the table lists for a filter; the
    // colouring chosen.
    openAnnotation: (text, name) => openAnnotation(new File([text], name)),
    async suggest(query) {
      const found = annotations.suggestFeatures(query);
      return { ms: annotations.searchMs(), found: found.map((s) => ({ text: s.text, type: s.feature.type,
        start: s.feature.start, end: s.feature.end, record: s.feature.record })) };
    },
    async goToFirst(query) { const s = annotations.suggestFeatures(query, 1)[0]; return s ? annotations.goToFeature(s.feature) : 0; },
    highlighted: () => highlightedCount(),
    tableCount: (filter) => annotations.tableFeatures(filter).length,
    colourBy: (id) => chooseColouring(id),
    colourings: () => colouringChoices(),
    // The CSV Save CSV offers, as text.
    async spiralCsv() { const b = await saveCsv(); return b ? b.text() : null; },
  };
}
