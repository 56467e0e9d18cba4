// Runs the engine's WebAssembly module off the page's thread: the dropped file goes into the
// module's file system and init_engine reads it with the engine's own loader; frames are copied
// out of the module's memory and handed over.
import createVelkor from '../wasm/velkor.js';
import { outputCatcher, serveRequests, withCString } from './worker_support.js';

const RECORD_BYTES = 48;
let engine = null;   // the module
const output = outputCatcher();  // standard output and error of the running call
let arrays = 0;      // the two vertex arrays in the module's memory, one block
let count = 0;

async function module() {
  if (!engine) {
    engine = await createVelkor({
      print: output.print,
      printErr: output.printErr,
    });
  }
  return engine;
}


async function open({ file, name }) {
  const M = await module();
  M._cleanup_engine();
  if (arrays) { M._free(arrays); arrays = 0; }
  output.take();
  const path = '/genome/' + (name || 'genome.fasta').replace(/[/\0]/g, '_');
  try { M.FS.mkdir('/genome'); } catch { /* there already */ }
  for (const old of M.FS.readdir('/genome')) if (old !== '.' && old !== '..') M.FS.unlink('/genome/' + old);
  M.FS.writeFile(path, new Uint8Array(await file.arrayBuffer()));
  const t0 = performance.now();
  const status = withCString(M, path, (p) => M._init_engine(p));
  const initMs = performance.now() - t0;
  M.FS.unlink(path);  // the engine holds its own copy
  const report = output.take();
  const getters = {
    genome_length: M._get_genome_length(),
    points_per_frame: M._get_points_per_frame(),
    max_cells: M._get_max_cells(),
    core_radius: M._get_core_radius(),
  };
  if (status === 0) {
    count = getters.points_per_frame;
    // Zeroed, as a host's calloc: strand 1's padding is never written.
    arrays = M._malloc(2 * count * RECORD_BYTES);
    M.HEAPU8.fill(0, arrays, arrays + 2 * count * RECORD_BYTES);
  }
  return { status, initMs, getters, ...report };
}

function frame({ start }) {
  const M = engine;
  if (!M || !arrays) return { result: -1 };
  const t0 = performance.now();
  const result = M._get_frame_data(0, start, arrays, arrays + count * RECORD_BYTES);
  const ms = performance.now() - t0;
  if (result < 0) return { result };
  const buffer = M.HEAPU8.slice(arrays, arrays + 2 * result * RECORD_BYTES).buffer;
  return { result, buffer, ms, transfer: [buffer] };
}

// Milliseconds for frames calls of get_frame_data from start on, for measuring.
function timeFrames({ start, frames }) {
  if (!engine || !arrays) return { result: -1 };
  const t0 = performance.now();
  for (let f = 0; f < frames; f++) engine._get_frame_data(0, start + f * count, arrays, arrays + count * RECORD_BYTES);
  return { result: count, ms: performance.now() - t0, memory: engine.HEAPU8.length };
}

// Instantiates the module and runs the engine once on a small genome, so the browser has compiled
// its hot code fully before the first real genome, which runs as one long call.
async function warm() {
  const M = await module();
  const bases = 'ACGTTGCANRYWACGGTCAT';
  let text = '>warm-up\n';
  for (let i = 0; i < 65536; i++) text += bases[(i * 7 + (i >> 3)) % bases.length];
  try { M.FS.mkdir('/genome'); } catch { /* there already */ }
  M.FS.writeFile('/genome/warm.fasta', text + '\n');
  if (!arrays) {
    withCString(M, '/genome/warm.fasta', (p) => {
      for (let k = 0; k < 3; k++) { M._init_engine(p); M._cleanup_engine(); }
    });
  }
  M.FS.unlink('/genome/warm.fasta');
  output.take();
  return { ok: true };
}

const OPS = { open, frame, warm, time_frames: timeFrames, memory: () => ({ memory: engine ? engine.HEAPU8.length : 0 }) };

serveRequests(OPS);
