// The page as helixgen's host: several workers, each with its own instance of the one compiled
// module, make the spiral in ranges of its points; the page joins the ranges in index order, has a
// worker of its own print the statistics of the whole run, and joins the ranges' CSV lines for
// Save CSV.
import { workerClient } from './worker_client.js';
import { failure, failureOf } from '../io/failures.js';
import {
  GENERATOR_FILE_LIMIT, POINT_BYTES, SPIRAL_POINT_LIMIT, tooLargeFailure, tooManyPointsFailure,
} from './generator_limits.js';

const MAX_WORKERS = 8;
const MIN_RANGE = 65536;         // points; a smaller range is not worth a worker of its own
const GENOME_BUDGET = 2 ** 31;   // bytes of genome buffers (about twice the file each) the workers hold

// A point's phase grows by 2.4 radians an index; from index 686,299 on it passes 2^20 pi/2, beyond
// which the module's C library reduces the arguments of sine and cosine the slow way, and a point
// takes about 2.4 times as long. Ranges are cut to equal work, not equal counts.
const QUICK_POINTS = 686299;
const SLOW_COST = 2.4;
const workUpTo = (i) => (i <= QUICK_POINTS ? i : QUICK_POINTS + SLOW_COST * (i - QUICK_POINTS));
const indexAtWork = (w) => (w <= QUICK_POINTS ? w : QUICK_POINTS + (w - QUICK_POINTS) / SLOW_COST);

const WASM_URL = new URL('../../wasm/helixgen.wasm', import.meta.url);
let compiled = null;   // promise of the WebAssembly.Module, or of null when it cannot be compiled here
const pool = [];       // [{client, progress}]
let rangeStarts = null;  // set by tests: where the ranges begin
let spiral = null;     // {ranges: [[first, count]], key, run} of the last spiral made
let runs = 0;          // runs begun
let running = null;    // {id} of the run going; a run that is no longer it has been superseded

function compiledModule() {
  if (!compiled) {
    compiled = WebAssembly.compileStreaming(fetch(WASM_URL)).catch(() => null);
  }
  return compiled;
}

// A worker started with the compiled module.
function startWorker() {
  const entry = { progress: () => {} };
  entry.client = workerClient(new URL('./generator_worker.js', import.meta.url), (m) => entry.progress(m));
  entry.ready = compiledModule().then((module) => entry.client.request({ op: 'init', module }));
  return entry;
}

// The k-th worker of the ranges; one that failed is replaced by a new one.
async function worker(k) {
  while (pool.length <= k) pool.push(startWorker());
  if (pool[k].client.ended()) pool[k] = startWorker();
  const entry = pool[k];
  await entry.ready;
  return entry;
}

// The statistics have a worker of their own: the whole run's strand 1 is one block in its module,
// which holds nothing else, so the largest block is there for it. After a big run it is ended,
// and the memory it grew to goes with it.
let statsEntry = null;
const STATS_KEPT_UP_TO = 256 * 2 ** 20;  // bytes of points

async function statistics(amplitudes, codes) {
  if (!statsEntry || statsEntry.client.ended()) statsEntry = startWorker();
  const entry = statsEntry;
  const n = amplitudes.reduce((s, a) => s + a.length, 0);
  try {
    await entry.ready;
    return await entry.client.request({ op: 'statistics', amplitudes, codes }, amplitudes.map((a) => a.buffer));
  } catch (e) {
    return { ok: false, failure: failureOf(e) };
  } finally {
    if (n * POINT_BYTES > STATS_KEPT_UP_TO && statsEntry === entry) endStatsWorker();
  }
}

function endStatsWorker() {
  if (statsEntry) statsEntry.client.terminate();
  statsEntry = null;
}

// Stops the run going, if there is one: its workers are ended (a long WebAssembly call cannot be
// stopped any other way) and start afresh when next needed, and the run never sets the spiral
// that Save CSV writes. Returns whether a run was going.
export function cancelSpiral() {
  if (!running) return false;
  running = null;
  for (const entry of pool.splice(0)) entry.client.terminate();
  endStatsWorker();
  return true;
}

// The ranges [first, count] of n points, of about equal work: one per worker, as many workers as
// the machine's cores (at most MAX_WORKERS), no range below MIN_RANGE points, and no more genome
// copies than the budget holds for a file of fileSize bytes.
export function planRanges(n, fileSize, cores = navigator.hardwareConcurrency || 2) {
  let starts;
  if (rangeStarts) {
    starts = [0, ...rangeStarts.filter((s) => s > 0 && s < n)];
  } else {
    const byGenome = Math.max(1, Math.floor(GENOME_BUDGET / Math.max(1, 2 * fileSize)));
    const k = Math.max(1, Math.min(MAX_WORKERS, cores, Math.ceil(n / MIN_RANGE), byGenome));
    const work = workUpTo(n);
    starts = Array.from({ length: k }, (_, j) => Math.floor(indexAtWork((j * work) / k)));
  }
  return starts.map((s, j) => [s, (j + 1 < starts.length ? starts[j + 1] : n) - s]);
}

// For tests: the ranges begin at these indices (0 is always one), or as planned when null.
export function setRangeStarts(starts) {
  rangeStarts = starts ? [...starts].sort((a, b) => a - b) : null;
}

// Starts the first worker and warms up its module ahead of the first spiral; the others start
// from the same compiled module when a spiral first needs them.
export async function warmGenerator() {
  return ask(0, { op: 'warm' });
}

// A request to the k-th worker; a worker that cannot run its module answers {ok: false,
// failure: {kind: 'module'}}.
async function ask(k, message, transfer) {
  try {
    return await (await worker(k)).client.request(message, transfer);
  } catch (e) {
    return { ok: false, failure: failureOf(e) };
  }
}

// The reply of a failed call.
function failed(f, extra = {}) {
  return { ok: false, failure: f, ...extra };
}

// The spiral of the first count points per strand (count -1: every base up to max) of file:
// {ok, failure?, length, count, report (loader lines), statistics, generateMs, strands, and for
// measuring workers, loadMs and statisticsMs}. key names
// the file, so the workers load it only once. onProgress(doneRanges, ranges) as ranges finish.
// A run begun while another is going supersedes it: the older one is cancelled and answers
// {ok: false, failure: {kind: 'cancelled'}}, as does a run that cancelSpiral stopped.
export async function generateSpiral(file, key, count, max, onProgress = () => {}) {
  cancelSpiral();
  spiral = null;
  const run = { id: ++runs };
  running = run;
  let reply;
  try {
    reply = await makeSpiral(run, file, key, count, max, onProgress);
  } catch (e) {
    reply = failed(failureOf(e));  // a fault of the page's own is an answer too, and ends the run
  }
  if (running !== run) return cancelled();
  running = null;
  if (reply.ok) spiral = { ranges: reply.ranges, key, run: run.id };
  return reply;
}

function cancelled() {
  return failed(failure('cancelled', 'the run was cancelled'));
}

async function makeSpiral(run, file, key, count, max, onProgress) {
  const gone = () => running !== run;  // superseded or cancelled: nothing more is asked of the workers
  if (file.size > GENERATOR_FILE_LIMIT) return failed(tooLargeFailure(file.size));
  const asked = count < 0 ? max : count;
  // The genome has at most one base per byte: as many workers as could be needed load it at once.
  const most = planRanges(Math.min(asked, file.size), file.size).length;
  const tLoad = performance.now();
  const loads = await Promise.all(Array.from({ length: most }, (_, k) =>
    ask(k, { op: 'load', file, key, name: file.name || 'genome.fasta' })));
  if (gone()) return cancelled();
  const head = loads[0];
  const report = head.report || '';
  if (!head.ok) return failed(head.failure, { report, length: head.length || 0 });
  const bad = loads.find((r) => !r.ok);
  if (bad) return failed(bad.failure, { report });
  const loadMs = performance.now() - tLoad;
  const length = head.length;
  const n = Math.min(asked, length);
  if (n > SPIRAL_POINT_LIMIT) return failed(tooManyPointsFailure(n), { report, length });
  const ranges = planRanges(n, file.size);  // no more than the workers that loaded it: n <= the bound
  let done = 0;
  const t0 = performance.now();
  const parts = await Promise.all(ranges.map(([from, c], k) =>
    ask(k, { op: 'generate', from, count: c, run: run.id }).then((r) => {
      if (!gone()) onProgress(++done, ranges.length);
      return r;
    })));
  if (gone()) return cancelled();
  const generateMs = performance.now() - t0;
  const broken = parts.find((r) => !r.ok);
  if (broken) return failed(broken.failure, { report, length });
  const tStats = performance.now();
  const stats = await statistics(parts.map((p) => p.amplitude64), parts.map((p) => p.strands[0].code));
  if (gone()) return cancelled();
  if (!stats.ok) return failed(stats.failure, { report, length });
  const statisticsMs = performance.now() - tStats;
  const strands = [0, 1].map((s) => joinStrand(parts.map((p) => p.strands[s])));
  return { ok: true, length, count: n, report, statistics: stats.statistics, generateMs, strands, ranges,
    workers: ranges.length, loadMs, statisticsMs, rangeMs: parts.map((p) => Math.round(p.generateMs)), arraysMs: parts.map((p) => Math.round(p.arraysMs)) };
}

// One strand from the ranges' pieces, in index order.
function joinStrand(pieces) {
  if (pieces.length === 1) return pieces[0];
  const count = pieces.reduce((s, p) => s + p.count, 0);
  const out = { count, min: [Infinity, Infinity, Infinity], max: [-Infinity, -Infinity, -Infinity] };
  for (const field of ['position', 'amplitude', 'code', 'base', 'rgb']) {
    const a = new pieces[0][field].constructor(pieces.reduce((s, p) => s + p[field].length, 0));
    let at = 0;
    for (const p of pieces) { a.set(p[field], at); at += p[field].length; }
    out[field] = a;
  }
  for (const p of pieces) {
    if (p.count === 0) continue;
    for (let d = 0; d < 3; d++) {
      out.min[d] = Math.min(out.min[d], p.min[d]);
      out.max[d] = Math.max(out.max[d], p.max[d]);
    }
  }
  return out;
}

// The CSV export_csv writes for the last spiral, as {ok, failure?, blob}: each worker formats its
// range's lines with the generator's own writer, and the pieces are joined in index order.
// onProgress(doneLines, totalLines) as the lines are made.
export async function spiralCsv(onProgress = () => {}) {
  if (!spiral) return failed(failure('nothing', 'nothing to save yet'));
  const shown = spiral;
  const { ranges } = shown;
  const total = 2 * ranges.reduce((s, r) => s + r[1], 0);
  const done = ranges.map(() => 0);
  const replies = await Promise.all(ranges.map(async (_, k) => {
    const w = await worker(k);
    w.progress = (m) => {
      if (!m.progress) return;
      done[k] = 2 * m.pairs;
      onProgress(done.reduce((a, b) => a + b, 0), total);
    };
    try { return await ask(k, { op: 'save', run: shown.run }); } finally { w.progress = () => {}; }
  }));
  // Each worker writes only the run it holds, so a file is never made of two runs' ranges.
  if (spiral !== shown) return failed(failure('cancelled', 'a new spiral was begun while the CSV was written'));
  const bad = replies.find((r) => !r.ok);
  if (bad) return failed(bad.failure);
  return { ok: true, blob: new Blob(replies.map((r) => r.blob), { type: 'text/csv' }) };
}

// Bytes of the generator modules' memories, all workers together (the statistics' one too).
export async function generatorMemory() {
  const sizes = await Promise.all(pool.map((_, k) => ask(k, { op: 'memory' })));
  if (statsEntry) sizes.push(await statsEntry.client.request({ op: 'memory' }).catch(() => ({ memory: 0 })));
  return sizes.reduce((s, r) => s + (r.memory || 0), 0);
}
