// Runs helixgen's stages in WebAssembly off the page's thread: load_genome reads the dropped file
// from the module's file system, generate_strands fills both strands in the module's memory, and
// the page gets them as typed arrays; export_csv writes the same CSV as the program, streamed out
// in blocks.
import createHelixgen from '../wasm/helixgen.js';
import { GEOMETRY_RGB } from './geometry_table.js';
import { outputCatcher, serveRequests, withCString } from './worker_support.js';

let M = null;
const output = outputCatcher();  // standard output and error of the running call
let genome = 0, state = 0, genomeKey = null;
let lastLoadText = '';  // the loader's lines for the genome held
const INPUT = '/genome/input.fasta';
const SAVE = '/save/spiral_output.csv';
let saveParts = null;  // blocks export_csv writes while a save runs

async function module() {
  if (M) return M;
  M = await createHelixgen({
    print: output.print,
    printErr: output.printErr,
  });
  M._helix_init_fibonacci_cache();
  M.FS.mkdir('/genome');
  M.FS.mkdir('/save');
  // A device, so the CSV never sits whole in the module's file system.
  const dev = M.FS.makedev(64, 0);
  M.FS.registerDevice(dev, {
    open() {},
    close() {},
    write(stream, buffer, offset, length) {
      saveParts.push(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length).slice());
      return length;
    },
  });
  M.FS.mkdev(SAVE, dev);
  return M;
}

// fn(pointer) with the path as a C string in the module's memory.
function withPath(text, fn) {
  return withCString(M, text, fn);
}

function release() {
  if (state) { M._helix_free_spiral_state(state); state = 0; }
}

// Loads the genome (again only when the file changed) and generates count points per strand.
async function generate({ file, key, count, max }) {
  await module();
  output.take();
  release();
  let loadText = '';
  if (genomeKey !== key || !genome) {
    if (genome) { M._helix_free_genome(genome); genome = 0; genomeKey = null; }
    M.FS.writeFile(INPUT, new Uint8Array(await file.arrayBuffer()));
    genome = withPath(INPUT, (p) => M._helix_load_genome(p));
    M.FS.unlink(INPUT);
    const out = output.take();
    if (!genome) return { ok: false, ...out };
    genomeKey = key;
    loadText = out.stdout;
    lastLoadText = loadText;
  } else {
    loadText = lastLoadText;
  }
  const length = M._helix_genome_length(genome);
  if (count < 0) count = Math.min(length, max);
  state = M._helix_create_spiral_state(count);
  if (!state) return { ok: false, stdout: loadText, stderr: 'Fatal: Failed to initialize spiral state\n', length };
  const t0 = performance.now();
  M._helix_generate_strands(state, genome, count);
  const generateMs = performance.now() - t0;
  M._helix_print_statistics(state);
  const stats = output.take().stdout;
  const { strands, transfer } = strandArrays();
  return { ok: true, length, count: strands[0].count, stdout: loadText, statistics: stats, generateMs, strands, transfer };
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
    const lut = new Uint8Array(GEOMETRY_RGB.flat());
    let x0 = Infinity, y0 = Infinity, z0 = Infinity, x1 = -Infinity, y1 = -Infinity, z1 = -Infinity;
    const d = size / 8, x = off[0] / 8, y = off[1] / 8, z = off[2] / 8, a = off[4] / 8, g = off[5] / 4, b = off[6];
    for (let i = 0; i < n; i++) {
      const r = i * d;
      const px = doubles[r + x], py = doubles[r + y], pz = doubles[r + z];
      position[3 * i] = px;
      position[3 * i + 1] = py;
      position[3 * i + 2] = pz;
      amplitude[i] = doubles[r + a];
      const geometry = ints[(i * size) / 4 + g];
      code[i] = geometry;
      letter[i] = bytes[i * size + b];
      rgb[3 * i] = lut[3 * geometry]; rgb[3 * i + 1] = lut[3 * geometry + 1]; rgb[3 * i + 2] = lut[3 * geometry + 2];
      if (px < x0) x0 = px; if (px > x1) x1 = px;
      if (py < y0) y0 = py; if (py > y1) y1 = py;
      if (pz < z0) z0 = pz; if (pz > z1) z1 = pz;
    }
    const min = [x0, y0, z0], max = [x1, y1, z1];
    transfer.push(position.buffer, amplitude.buffer, code.buffer, letter.buffer, rgb.buffer);
    return { count: n, position, amplitude, code, base: letter, rgb, min, max };
  });
  return { strands, transfer };
}

// A few small spirals right after start-up, so the engine of the browser has compiled the
// generator's hot code fully before the first real one, which runs as one long call.
async function warm() {
  await module();
  const bases = 'ACGTTGCANRYWACGGTCAT';
  let text = '>warm-up\n';
  for (let i = 0; i < 8192; i++) text += bases[(i * 7 + (i >> 3)) % bases.length];
  M.FS.writeFile('/genome/warm.fasta', text + '\n');
  const g = withPath('/genome/warm.fasta', (p) => M._helix_load_genome(p));
  M.FS.unlink('/genome/warm.fasta');
  for (let k = 0; k < 4 && g; k++) {
    const s = M._helix_create_spiral_state(8192);
    if (s) { M._helix_generate_strands(s, g, 8192); M._helix_free_spiral_state(s); }
    await new Promise((r) => setTimeout(r, 20));
  }
  if (g) M._helix_free_genome(g);
  output.take();
  return { ok: true };
}

function save() {
  if (!state) return { ok: false, stderr: 'Nothing to save yet\n' };
  output.take();
  saveParts = [];
  withPath(SAVE, (p) => M._helix_export_csv(state, p));
  const blob = new Blob(saveParts, { type: 'text/csv' });
  saveParts = null;
  return { ok: true, blob, ...output.take() };
}

const OPS = { generate, save, warm, memory: () => ({ memory: M ? M.HEAPU8.length : 0 }) };

serveRequests(OPS);
