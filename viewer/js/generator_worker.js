// Runs helixgen's stages in WebAssembly off the page's thread, one range of the spiral per
// worker: load_genome reads the dropped file where it lies (mounted, not copied), the generator's
// own range code fills this worker's points of the two strands in the module's memory, and the
// page gets them as typed arrays. One worker also prints the statistics of the whole run from every
// range's amplitudes and geometries, in index order; each writes its range's CSV lines with the
// generator's own line writer.
import createHelixgen from '../wasm/helixgen.js';
import { GEOMETRY_RGB } from './geometry_table.js';
import { compressedFailure, compressedFormatIn, failure, noBasesFailure } from './failures.js';
import { GENERATOR_FILE_LIMIT, tooLargeFailure } from './generator_limits.js';
import {
  instantiateFrom, notify, outputCatcher, serveRequests, warmUpFasta, withCString, withMountedFile,
} from './worker_support.js';

let M = null;
let compiled = null;  // the WebAssembly.Module the page sent, if any
const output = outputCatcher();  // standard output and error of the running call
let genome = 0, genomeKey = null, loadText = '';
let state = 0, first = 0;  // this worker's range: points first .. first + count - 1

async function module() {
  if (M) return M;
  M = await createHelixgen({ print: output.print, printErr: output.printErr, ...instantiateFrom(compiled) });
  M._helix_init_fibonacci_cache();
  return M;
}

function release() {
  if (state) { M._helix_free_spiral_state(state); state = 0; }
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
function generate({ from, count }) {
  release();
  if (!genome) return { ok: false, failure: failure('state', 'no genome is loaded') };
  state = M._helix_create_spiral_state(count);
  if (!state) return { ok: false, failure: failure('state', `Failed to initialize spiral state (${count} points)`) };
  first = from;
  const t0 = performance.now();
  M._helix_generate_range(state, genome, from, count);
  const generateMs = performance.now() - t0;
  const { strands, amplitude64, transfer } = strandArrays();
  return { ok: true, generateMs, arraysMs: performance.now() - t0 - generateMs, strands, amplitude64, transfer };
}

// Both strands, read through typed-array views over the module's memory, as the page draws them:
// float32 positions and amplitudes, geometry codes and letters, the geometry colours and the
// bounds, worked out here so the page's thread only hands them to WebGL.
function strandArrays() {
  const n = M._helix_count(state);
  const size = M._helix_point_size();
  const off = [0, 1, 2, 3, 4, 5, 6].map((f) => M._helix_point_offset(f));
  const heap = M.HEAPU8.buffer;
  const transfer = [];
  const lut = new Uint8Array(GEOMETRY_RGB.flat());
  let amplitude64 = null;
  const strands = [1, 2].map((k) => {
    const base = M._helix_strand(state, k);
    const doubles = new Float64Array(heap, base, (n * size) / 8);
    const ints = new Int32Array(heap, base, (n * size) / 4);
    const bytes = new Uint8Array(heap, base, n * size);
    const position = new Float32Array(3 * n);
    const amplitude = new Float32Array(n);
    const code = new Uint8Array(n);
    const letter = new Uint8Array(n);
    const rgb = new Uint8Array(3 * n);
    const wide = k === 1 ? new Float64Array(n) : null;
    let x0 = Infinity, y0 = Infinity, z0 = Infinity, x1 = -Infinity, y1 = -Infinity, z1 = -Infinity;
    const d = size / 8, x = off[0] / 8, y = off[1] / 8, z = off[2] / 8, a = off[4] / 8, g = off[5] / 4, b = off[6];
    for (let i = 0; i < n; i++) {
      const r = i * d;
      const px = doubles[r + x], py = doubles[r + y], pz = doubles[r + z];
      position[3 * i] = px;
      position[3 * i + 1] = py;
      position[3 * i + 2] = pz;
      amplitude[i] = doubles[r + a];
      if (wide) wide[i] = doubles[r + a];
      const geometry = ints[(i * size) / 4 + g];
      code[i] = geometry;
      letter[i] = bytes[i * size + b];
      rgb[3 * i] = lut[3 * geometry]; rgb[3 * i + 1] = lut[3 * geometry + 1]; rgb[3 * i + 2] = lut[3 * geometry + 2];
      if (px < x0) x0 = px; if (px > x1) x1 = px;
      if (py < y0) y0 = py; if (py > y1) y1 = py;
      if (pz < z0) z0 = pz; if (pz > z1) z1 = pz;
    }
    if (wide) { amplitude64 = wide; transfer.push(wide.buffer); }
    transfer.push(position.buffer, amplitude.buffer, code.buffer, letter.buffer, rgb.buffer);
    return { count: n, position, amplitude, code, base: letter, rgb, min: [x0, y0, z0], max: [x1, y1, z1] };
  });
  return { strands, amplitude64, transfer };
}

// helixgen's statistics block for the whole run: the ranges' strand-1 amplitudes and geometry
// codes, in index order, set into one array of points that print_statistics reads as helixgen's
// strand 1, so its sum runs over the points in helixgen's order.
async function statistics({ amplitudes, codes }) {
  await module();
  const n = amplitudes.reduce((s, a) => s + a.length, 0);
  const size = M._helix_point_size();
  const points = M._malloc(Math.max(1, n * size));
  if (!points) return { ok: false, failure: failure('state', `Failed to initialize spiral state (${n} points)`) };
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
// progress sent as notices {progress, pairs}.
function save() {
  if (!state) return { ok: false, failure: failure('nothing', 'nothing to save yet') };
  const n = M._helix_count(state);
  const room = M._helix_csv_pair_room();
  const buffer = M._malloc(SAVE_PAIRS * room);
  if (!buffer) return { ok: false, failure: failure('state', 'no memory to format the CSV lines') };
  const parts = [];
  try {
    if (first === 0) {
      const h = M._helix_csv_header();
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
