// Runs helixgen's stages in WebAssembly off the page's thread, one range of the spiral per
// worker: load_genome reads the dropped file where it lies (mounted, not copied), the generator's
// own range code fills this worker's points of the two strands in the module's memory, and the
// page gets them as typed arrays. One worker also prints the statistics of the whole run from every
// range's amplitudes and geometries, in index order; each writes its range's CSV lines with the
// generator's own line writer.
import createHelixgen from '../../wasm/helixgen.js';
import { GEOMETRY_RGB } from '../io/geometry_table.js';
import { compressedFailure, compressedFormatIn, failure, noBasesFailure } from '../io/failures.js';
import { GENERATOR_FILE_LIMIT, LARGEST_BLOCK, tooLargeFailure, tooManyPointsFailure } from './generator_limits.js';
import {
  makeModule, notify, outputCatcher, serveRequests, warmUpFasta, withCString, withMountedFile,
} from './worker_support.js';

let M = null;
let compiled = null;  // the WebAssembly.Module the page sent, if any
const output = outputCatcher();  // standard output and error of the running call
let genome = 0, genomeKey = null, loadText = '';
let state = 0, first = 0;  // this worker's range: points first .. first + count - 1
let stateRun = 0;          // the run that made it

async function module() {
  if (M) return M;
  M = await makeModule(createHelixgen, { print: output.print, printErr: output.printErr }, compiled);
  M._helix_init_fibonacci_cache();
  return M;
}

function release() {
  if (state) { M._helix_free_spiral_state(state); state = 0; stateRun = 0; }
}

// Takes the compiled module the page sends before any other request.
function init({ module: m }) {
  if (m && !M) compiled = m;
  return { ok: true };
}

// What a load_genome that returned null failed at, from its error line.
function loadFailure(stderr, name, size) {
  const format = compressedFormatIn(stderr);
  if (format) return compressedFailure(format, name);
  if (/Memory allocation failed/.test(stderr)) return tooLargeFailure(size);
  return failure('read', 'the file could not be read');
}

// Loads the genome (again only when the file changed): {ok, failure?, length, report}.
async function load({ file, key, name }) {
  await module();
  output.take();
  release();
  if (genomeKey !== key || !genome) {
    if (genome) { M._helix_free_genome(genome); genome = 0; genomeKey = null; }
    if (file.size > GENERATOR_FILE_LIMIT) return { ok: false, failure: tooLargeFailure(file.size) };
    genome = withMountedFile(M, file, name, (path) => withCString(M, path, (p) => M._helix_load_genome(p)));
    const { stdout, stderr } = output.take();
    if (!genome) return { ok: false, failure: loadFailure(stderr, name, file.size), report: stdout + stderr };
    genomeKey = key;
    loadText = stdout;
  }
  const length = M._helix_genome_length(genome);
  if (length === 0) return { ok: false, failure: noBasesFailure(), length, report: loadText };
  return { ok: true, length, report: loadText };
}

// Points from .. from + count - 1 of the genome held: the page's arrays of both strands, and strand
// 1's amplitudes as doubles for the statistics.
function generate({ from, count, run }) {
  release();
  if (!genome) return { ok: false, failure: failure('state', 'no genome is loaded') };
  state = M._helix_create_spiral_state(count);
  if (!state) return { ok: false, failure: failure('state', `Failed to initialize spiral state (${count} points)`) };
  first = from;
  stateRun = run;
  const t0 = performance.now();
  M._helix_generate_range(state, genome, from, count);
  const generateMs = performance.now() - t0;
  const { strands, amplitude64, transfer } = strandArrays();
  return { ok: true, generateMs, arraysMs: performance.now() - t0 - generateMs, strands, amplitude64, transfer };
}

// Both strands as the page draws them: float32 positions and amplitudes, geometry codes and
// letters, the geometry colours and the bounds, made by the module in its memory and copied out,
// so the page's thread only hands them to WebGL; strand 1's amplitudes also as doubles, for the
// statistics.
function strandArrays() {
  const n = M._helix_count(state);
  const layout = {};
  let bytes = 0;
  for (const [name, size, align] of [['bounds', 48, 8], ['wide', 8 * n, 8], ['position', 12 * n, 4],
    ['amplitude', 4 * n, 4], ['code', n, 1], ['base', n, 1], ['rgb', 3 * n, 1], ['lut', 24, 1]]) {
    bytes = Math.ceil(bytes / align) * align;
    layout[name] = bytes;
    bytes += size;
  }
  // The module's pointers come back as signed 32-bit numbers: one past 2 GiB would index the
  // memory from its end, so each is read unsigned before the page indexes with it.
  const block = bytes <= LARGEST_BLOCK ? M._malloc(bytes) >>> 0 : 0;
  if (!block) throw Object.assign(new Error('no memory for the page\'s arrays'),
    { failure: failure('state', `no memory for the page's arrays of ${n} points`) });
  const at = (name) => block + layout[name];
  const transfer = [];
  let amplitude64 = null;
  try {
    M.HEAPU8.set(GEOMETRY_RGB.flat(), at('lut'));
    const strands = [1, 2].map((k) => {
      M._helix_page_arrays(state, k, at('lut'), at('position'), at('amplitude'), k === 1 ? at('wide') : 0,
        at('code'), at('base'), at('rgb'), at('bounds'));
      const heap = M.HEAPU8.buffer;
      const copy = (Type, name, count) => new Type(heap, at(name), count).slice();
      const bounds = copy(Float64Array, 'bounds', 6);
      const s = { count: n, position: copy(Float32Array, 'position', 3 * n), amplitude: copy(Float32Array, 'amplitude', n),
        code: copy(Uint8Array, 'code', n), base: copy(Uint8Array, 'base', n), rgb: copy(Uint8Array, 'rgb', 3 * n),
        min: [...bounds.subarray(0, 3)], max: [...bounds.subarray(3)] };
      if (k === 1) { amplitude64 = copy(Float64Array, 'wide', n); transfer.push(amplitude64.buffer); }
      transfer.push(s.position.buffer, s.amplitude.buffer, s.code.buffer, s.base.buffer, s.rgb.buffer);
      return s;
    });
    return { strands, amplitude64, transfer };
  } finally {
    M._free(block);
  }
}

// helixgen's statistics block for the whole run: the ranges' strand-1 amplitudes and geometry
// codes, in index order, set into one array of points that print_statistics reads as helixgen's
// strand 1, so its sum runs over the points in helixgen's order.
async function statistics({ amplitudes, codes }) {
  await module();
  const n = amplitudes.reduce((s, a) => s + a.length, 0);
  const size = M._helix_point_size();
  // Checked as a JS number, before it reaches the module's 32-bit size.
  if (n * size > LARGEST_BLOCK) return { ok: false, failure: tooManyPointsFailure(n) };
  const points = M._malloc(Math.max(1, n * size)) >>> 0;  // unsigned, as in strandArrays
  if (!points) return { ok: false, failure: tooManyPointsFailure(n) };
  try {
    const a = M._helix_point_offset(4) / 8, g = M._helix_point_offset(5) / 4;
    const doubles = new Float64Array(M.HEAPU8.buffer, points, (n * size) / 8);
    const ints = new Int32Array(M.HEAPU8.buffer, points, (n * size) / 4);
    const d = size / 8, w = size / 4;
    let i = 0;
    amplitudes.forEach((range, k) => {
      const code = codes[k];
      for (let j = 0; j < range.length; j++, i++) {
        doubles[i * d + a] = range[j];
        ints[i * w + g] = code[j];
      }
    });
    output.take();
    M._helix_print_statistics_of(points, n);
    return { ok: true, statistics: output.take().stdout };
  } finally {
    M._free(points);
  }
}

const SAVE_PAIRS = 4096;  // line pairs formatted per call

// This worker's range of the CSV (the header too when the range starts the file) as a Blob, its
// progress sent as notices {progress, pairs}; only of the run asked for.
function save({ run }) {
  if (!state || run !== stateRun) return { ok: false, failure: failure('nothing', 'nothing to save yet') };
  const n = M._helix_count(state);
  const room = M._helix_csv_pair_room();
  const buffer = M._malloc(SAVE_PAIRS * room) >>> 0;  // unsigned, as in strandArrays
  if (!buffer) return { ok: false, failure: failure('state', 'no memory to format the CSV lines') };
  const parts = [];
  try {
    if (first === 0) {
      const h = M._helix_csv_header() >>> 0;
      parts.push(M.HEAPU8.slice(h, M.HEAPU8.indexOf(0, h)));
    }
    let sent = performance.now();
    for (let from = 0; from < n; from += SAVE_PAIRS) {
      const count = Math.min(SAVE_PAIRS, n - from);
      const bytes = M._helix_csv_rows(state, from, count, first, buffer);
      parts.push(M.HEAPU8.slice(buffer, buffer + bytes));
      if (performance.now() - sent > 50) { notify({ progress: true, pairs: from + count }); sent = performance.now(); }
    }
  } finally {
    M._free(buffer);
  }
  notify({ progress: true, pairs: n });
  return { ok: true, blob: new Blob(parts, { type: 'text/csv' }), pairs: n };
}

// A few small spirals right after start-up, so the browser has compiled the generator's hot
// code fully before the first real one, which runs as one long call.
async function warm() {
  await module();
  const bases = 8192;
  const g = withMountedFile(M, new Blob([warmUpFasta(bases)]), 'warm.fasta',
    (path) => withCString(M, path, (p) => M._helix_load_genome(p)));
  for (let k = 0; k < 4 && g; k++) {
    const s = M._helix_create_spiral_state(bases);
    if (s) { M._helix_generate_range(s, g, 0, bases); M._helix_free_spiral_state(s); }
    await new Promise((r) => setTimeout(r, 20));
  }
  if (g) M._helix_free_genome(g);
  output.take();
  return { ok: true };
}

const OPS = { init, load, generate, statistics, save, warm, memory: () => ({ memory: M ? M.HEAPU8.length : 0 }) };

serveRequests(OPS);
