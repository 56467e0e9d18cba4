// Measures the page in headless Chromium (software WebGL); run through run_viewer_bench.sh.
//
// Every time of a picture counts to pixels (page_timing.mjs says how). A screenshot itself takes
// 40 to 80 ms with the view at rest (more while parts are being drawn), so each figure is an upper
// bound by that much; the table gives it.
import { statSync } from 'node:fs';

import {
  median, mb, secs, openBench, closeBench, freshPage, loaded, middle, shot, toPixels, waitComplete, interaction,
  untilShown, differ, SHOWN,
} from './page_timing.mjs';

const { GENOME, CAP_GENOME, CSV, LAMBDA, VIEWER_SITE, NATIVE_INIT_MS, ECOLI_GZ, GZIP_ONLY, ENGINE_ONLY } = process.env;
const RUNS = Number(process.env.RUNS || 9);
await openBench(VIEWER_SITE);
const rows = [];

// The page's decompression of the file chosen, as opening a file does it: the best of RUNS, in
// the worker (its own time), from the call to the File in hand with the worker the page keeps
// started (as a file opened pays it: the pause before each run lets the next one start), and the
// same with a worker started for the call (a fresh copy of the module, which has none started);
// MB/s of output (10^6 bytes). The three are measured in turn, run by run.
async function decompressionRate(page) {
  return page.evaluate(async (runs) => {
    const { openable } = await import('/js/workers/openable.js');
    const file = document.querySelector('#fasta-file').files[0];
    const pause = () => new Promise((ok) => setTimeout(ok, 500));
    let whole = Infinity, inWorker = Infinity, cold = Infinity, size = 0;
    const timed = async (open) => {
      await pause();
      const t0 = performance.now();
      const opened = await open(file);
      const ms = performance.now() - t0;
      if (opened.failure) throw new Error(opened.failure.message);
      size = opened.file.size;
      return { ms, inWorker: opened.ms };
    };
    for (let r = 0; r < runs; r++) {
      const warm = await timed(openable);
      whole = Math.min(whole, warm.ms);
      inWorker = Math.min(inWorker, warm.inWorker);
      const fresh = await import(`/js/workers/openable.js?fresh=${r}`);
      cold = Math.min(cold, (await timed(fresh.openable)).ms);
    }
    return { size, whole, inWorker, cold };
  }, RUNS);
}

try {
  // The real E. coli K-12 genome as the example package ships it, gzip: to pixels on both tabs.
  if (ECOLI_GZ) {
    const size = (statSync(ECOLI_GZ).size / 1e6).toFixed(2);
    for (const tab of ['engine', 'spiral']) {
      const times = [];
      let last = null;
      for (let r = 0; r < Math.min(RUNS, 3); r++) {
        if (last) await last.page.close();
        last = await toPixels('#fasta-file', ECOLI_GZ, tab);
        times.push(last.ms);
      }
      rows.push([`E. coli K-12 MG1655 as .fasta.gz (${size} MB, ${last.state.perStrand[0].toLocaleString('en-US')} points per strand) to the first picture of its ${tab === 'engine' ? 'engine frames' : 'helixgen spiral'}`,
        secs(median(times)) + ` (runs: ${times.map((t) => (t / 1000).toFixed(2)).join(', ')})`, '≤ 3 s']);
      if (tab === 'engine') {
        const d = await decompressionRate(last.page);
        const rate = (ms) => `${ms.toFixed(0)} ms, ${(d.size / 1e6 / (ms / 1000)).toFixed(0)} MB/s`;
        rows.push([`its decompression in the page's worker (${(d.size / 1e6).toFixed(2)} MB out, best of ${RUNS}): in the worker / from the call, the worker started ahead / with a worker started for it`,
          `${rate(d.inWorker)} / ${rate(d.whole)} / ${rate(d.cold)}`, '≥ 150 MB/s']);
      }
      await last.page.close();
    }
  }
  // The same genome decompressed, to tell the gzip's share.
  if (ECOLI_GZ && process.env.ECOLI_PLAIN) {
    const times = [];
    for (let r = 0; r < Math.min(RUNS, 3); r++) {
      const res = await toPixels('#fasta-file', process.env.ECOLI_PLAIN, 'spiral');
      times.push(res.ms);
      await res.page.close();
    }
    rows.push(['the same genome decompressed (.fasta) to the first picture of its helixgen spiral',
      secs(median(times)) + ` (runs: ${times.map((t) => (t / 1000).toFixed(2)).join(', ')})`, 'stated']);
  }
  if (GZIP_ONLY) throw Object.assign(new Error('done'), { done: true });

  // init_engine and frames.
  {
    const page = await freshPage();
    const inits = [];
    const computes = [];  // init_engine without the wait for the file's blocks from the browser
    let ppf = 0;
    for (let r = 0; r < RUNS; r++) {
      await page.setInputFiles('#fasta-file', []);
      await page.setInputFiles('#fasta-file', GENOME);
      const st = await loaded(page);
      if (st.error) throw new Error(st.error);
      inits.push(st.engine.initMs);
      computes.push(st.engine.initMs - st.engine.readMs);
      ppf = st.engine.getters.points_per_frame;
    }
    const frames = [];
    for (let r = 0; r < RUNS; r++) {
      const t = await page.evaluate(() => window.viewerTest.timeFrames(12345, 500));
      frames.push(t.ms / 500);
    }
    await page.close();
    rows.push(['init_engine, 4.6 Mb genome, in the worker (wasm) against native in process',
      `${median(inits).toFixed(1)} ms / ${NATIVE_INIT_MS} ms = ${(median(inits) / Number(NATIVE_INIT_MS)).toFixed(2)}`, '≤ 1.5']);
    rows.push(['the same without the wait for the file\'s blocks from the browser (FileReaderSync)',
      `${median(computes).toFixed(1)} ms / ${NATIVE_INIT_MS} ms = ${(median(computes) / Number(NATIVE_INIT_MS)).toFixed(2)}`, 'stated']);
    rows.push([`one ${ppf}-vertex frame in wasm (get_frame_data, mean of 500)`, `${median(frames).toFixed(3)} ms`, '≤ 2 ms']);
  }

  // The same genome chosen on a fresh page, until a screenshot shows the engine's panel with its
  // report (opened beforehand), which the page shows in one go once init_engine has answered: the
  // wait for the file's blocks, init_engine and the reply's way to the page all count. The page's
  // marks of the load (io/load_marks.js), taken to this clock by one round trip just before (the
  // page's clock read halfway through it), split it: the file's way into the page, the page's steps before it asks the engine, the
  // worker's wait for the file's blocks and its engine work, the reply's way back (with the
  // worker's own steps), the page's steps to the report, and the report's way to pixels.
  {
    const times = [];
    const splits = [];
    for (let r = 0; r < Math.min(RUNS, 5); r++) {
      const page = await freshPage();
      await page.check('#tab-engine');
      const b = await page.evaluate(() => {
        const panel = document.querySelector('#engine-panel');
        document.querySelector('#engine-report').closest('details').open = true;
        panel.hidden = false;
        const r = panel.getBoundingClientRect();
        panel.hidden = true;
        return { x: r.x, y: r.y, width: r.width, height: r.height };
      });
      const clip = { x: b.x, y: b.y, width: Math.max(200, b.width), height: Math.max(200, b.height) };
      const before = await shot(page, clip);
      const asked = performance.now();
      const pageNow = await page.evaluate(() => performance.now());
      const offset = pageNow - (asked + performance.now()) / 2;  // the page's clock less this one
      const t0 = performance.now();
      await page.setInputFiles('#fasta-file', GENOME);
      const ms = await untilShown(page, clip, t0, (img) => differ(img, before) > SHOWN, 60000);
      times.push(ms);
      const st = await loaded(page);
      const marks = await page.evaluate(() => Object.fromEntries(performance.getEntriesByType('mark')
        .filter((m) => m.name.startsWith('load:')).map((m) => [m.name.slice(5), m.startTime])));
      const at = (step) => marks[step] - offset - t0;
      const hop = at('engine-answered') - at('engine-asked') - st.engine.initMs;
      splits.push({ into: at('chosen'), before: at('engine-asked') - at('chosen'), read: st.engine.readMs,
        work: st.engine.initMs - st.engine.readMs, hop, after: at('engine-report') - at('engine-answered'), pixels: ms - at('engine-report') });
      await page.close();
    }
    rows.push(['4.6 Mb FASTA chosen to the engine\'s report on screen, against init_engine native in process',
      `${median(times).toFixed(1)} ms / ${NATIVE_INIT_MS} ms = ${(median(times) / Number(NATIVE_INIT_MS)).toFixed(2)} (runs: ${times.map((t) => t.toFixed(0)).join(', ')})`, '≤ 1.5']);
    const part = (key) => median(splits.map((s) => s[key])).toFixed(1);
    rows.push(['its split (medians, ms): the file into the page / the page\'s steps before the engine is asked / the file\'s blocks in the worker / engine work / the reply\'s way back / the page\'s steps to the report / the report to pixels (with the screenshot)',
      ['into', 'before', 'read', 'work', 'hop', 'after', 'pixels'].map(part).join(' / '), 'stated']);
  }
  if (ENGINE_ONLY) throw Object.assign(new Error('done'), { done: true });

  const runs = Math.min(RUNS, 3);
  const firsts = async (label, input, path, tab, goal, keep) => {
    const times = [];
    let last = null;
    for (let r = 0; r < runs; r++) {
      // One page at a time: two spirals of the engine's cap would hold twice the memory.
      if (last && last.page !== keep) await last.page.close();
      const res = await toPixels(input, path, tab);
      times.push(res.ms);
      last = res;
    }
    rows.push([label(last.state), secs(median(times)) + ` (runs: ${times.map((t) => (t / 1000).toFixed(2)).join(', ')})`, goal]);
    return last;
  };

  // Lambda on both tabs, then its drag and zoom.
  const fmt = (n) => n.toLocaleString('en-US');
  const lambdaEngine = await firsts(() => 'lambda FASTA to the first picture of its engine frames', '#fasta-file', LAMBDA, 'engine', '≤ 1 s');
  await lambdaEngine.page.close();
  const lambda = await firsts((st) => `lambda FASTA to the first picture of its helixgen spiral (${fmt(st.perStrand[0])} points per strand, lines on)`,
    '#fasta-file', LAMBDA, 'spiral', '≤ 1 s');
  for (const what of ['drag', 'zoom']) {
    const r = await interaction(lambda.page, what);
    rows.push([`lambda spiral: a ${what} step to its new picture, from rest / while the rest is drawn`, `${r.rest.toFixed(0)} ms / ${r.busy.toFixed(0)} ms`, '≤ 0.2 s']);
  }
  {
    await waitComplete(lambda.page);
    const clip = await middle(lambda.page);
    const times = [];
    for (let k = 0; k < 9; k++) { const t0 = performance.now(); await shot(lambda.page, clip); times.push(performance.now() - t0); }
    rows.push(['one screenshot of the view at rest (the resolution of the figures above and below)', `${median(times).toFixed(0)} ms`, 'stated']);
  }
  await lambda.page.close();

  // The 4.6 Mb FASTA to its spiral, then drag and zoom of 4.6 M points a strand.
  const big = await firsts((st) => `4.6 Mb FASTA to the first picture of its helixgen spiral (${fmt(st.perStrand[0])} points per strand; generation ${(st.spiral.generateMs / 1000).toFixed(2)} s of it)`,
    '#fasta-file', GENOME, 'spiral', '≤ 5 s');
  for (const what of ['drag', 'zoom']) {
    const r = await interaction(big.page, what);
    rows.push([`4.6 M-point spiral: a ${what} step to its new picture, from rest / while the rest is drawn`, `${r.rest.toFixed(0)} ms / ${r.busy.toFixed(0)} ms`, '≤ 0.2 s']);
    if (what === 'zoom') rows.push(['4.6 M-point spiral: the whole set drawn after a move (the page\'s count of parts, not pixels)', secs(r.wholeMs), 'stated']);
  }
  const mem = await big.page.evaluate(async () => { if (window.gc) window.gc(); return window.viewerTest.memory(); });
  rows.push(['page memory with that spiral: generator wasm + engine wasm + WebGL buffers + page JS heap',
    `${mb(mem.generatorWasm)} + ${mb(mem.engineWasm)} + ${mb(mem.gpuBuffers)} + ${mb(mem.jsHeap)}`, 'stated']);
  await big.page.close();

  // The engine's cap, every base drawn: first picture, drag, hover and go to base on the whole set.
  {
    const cap = await firsts((st) => `16.8 Mb FASTA to the first picture of its helixgen spiral, every base (${fmt(st.perStrand[0])} points per strand; generation ${(st.spiral.generateMs / 1000).toFixed(2)} s of it)`,
      '#fasta-file', CAP_GENOME, 'spiral', '≤ 8 s');
    const r = await interaction(cap.page, 'drag');
    rows.push([`16.7 M-point spiral: a drag step to its new picture, from rest / while the rest is drawn`, `${r.rest.toFixed(0)} ms / ${r.busy.toFixed(0)} ms`, '≤ 0.2 s']);
    await waitComplete(cap.page);
    const box = await cap.page.locator('#view canvas').boundingBox();
    const hovers = [];
    for (let k = 0; k < 9; k++) {
      hovers.push(await cap.page.evaluate(([x, y]) => {
        const t0 = performance.now();
        window.viewerTest.pickAt(x, y);
        return performance.now() - t0;
      }, [box.x + box.width * (0.3 + 0.05 * k), box.y + box.height / 2]));
    }
    const last = cap.state.perStrand[0] - 1;
    const clip = await middle(cap.page);
    const before = await shot(cap.page, clip);
    const t0 = performance.now();
    const went = await cap.page.evaluate((p) => window.viewerTest.goto(p), last);
    const gotoMs = await untilShown(cap.page, clip, t0, (img) => differ(img, before) > SHOWN, 60000);
    rows.push([`16.7 M-point spiral: hover's search of every point (median of 9) / go to the last base ${fmt(last)} to its new picture`,
      `${median(hovers).toFixed(1)} ms / ${went === false ? 'refused' : `${gotoMs.toFixed(0)} ms`}`, 'whole set']);
    const m = await cap.page.evaluate(async () => { if (window.gc) window.gc(); return window.viewerTest.memory(); });
    const total = m.generatorWasm + m.engineWasm + m.gpuBuffers + m.jsHeap;
    rows.push(['page memory with the 16.7 M-point spiral: generator wasm + engine wasm + WebGL buffers + page JS heap (per point of a strand)',
      `${mb(m.generatorWasm)} + ${mb(m.engineWasm)} + ${mb(m.gpuBuffers)} + ${mb(m.jsHeap)} = ${mb(total)} (${(total / cap.state.perStrand[0]).toFixed(0)} bytes)`, 'stated']);
    await cap.page.close();
  }

  // The CSV of the same spiral.
  const csv = await firsts((st) => `${(statSync(CSV).size / 1e6).toFixed(0)} MB CSV (${fmt(st.perStrand[0])} points per strand) to its first picture`,
    '#file', CSV, null, '≤ 5 s');
  await csv.page.close();
} catch (err) {
  if (!err.done) throw err;
} finally {
  await closeBench();
}
console.log('| target | measured | goal |\n|---|---|---|');
for (const r of rows) console.log(`| ${r.join(' | ')} |`);
