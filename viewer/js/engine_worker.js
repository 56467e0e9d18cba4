// Runs the engine's WebAssembly module off the page's thread: the dropped file is mounted in the
// module's file system where it lies and init_engine reads it with the engine's own loader, only
// as far as its capacity; frames are copied out of the module's memory and handed over.
import createVelkor from '../wasm/velkor.js';
import { VERTEX_BYTES } from './vertex_layout.js';
import { compressedFailure, compressedFormatIn, failure, noBasesFailure } from './failures.js';
import { fileReadingMs, outputCatcher, serveRequests, warmUpFasta, withCString, withMountedFile } from './worker_support.js';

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

// What an init_engine that returned -1 failed at, from its error line.
function openFailure(stderr, name) {
  const format = compressedFormatIn(stderr);
  if (format) return compressedFailure(format, name);
  if (/No sequence data/.test(stderr)) return noBasesFailure();
  if (/Cannot (open|read)/.test(stderr)) return failure('read', 'the file could not be read');
  return failure('too_large', 'the engine ran out of memory for this genome');
}

async function open({ file, name }) {
  const M = await module();
  M._cleanup_engine();
  if (arrays) { M._free(arrays); arrays = 0; }
  output.take();
  const t0 = performance.now();
  const read0 = fileReadingMs();
  const status = withMountedFile(M, file, name, (path) => withCString(M, path, (p) => M._init_engine(p)));
  const initMs = performance.now() - t0;
  const readMs = fileReadingMs() - read0;  // of initMs, the wait for the file's blocks
  const { stdout, stderr } = output.take();
  const getters = {
    genome_length: M._get_genome_length(),
    points_per_frame: M._get_points_per_frame(),
    max_cells: M._get_max_cells(),
    core_radius: M._get_core_radius(),
  };
  const ok = status === 0;
  if (ok) {
    count = getters.points_per_frame;
    // Zeroed, as a host's calloc: strand 1's padding is never written.
    arrays = M._malloc(2 * count * VERTEX_BYTES);
    M.HEAPU8.fill(0, arrays, arrays + 2 * count * VERTEX_BYTES);
  }
  const reply = { ok, report: stdout + stderr, getters, initMs, readMs };
  if (!ok) reply.failure = openFailure(stderr, name);
  return reply;
}

function frame({ start }) {
  const M = engine;
  if (!M || !arrays) return { result: -1 };
  const t0 = performance.now();
  const result = M._get_frame_data(0, start, arrays, arrays + count * VERTEX_BYTES);
  const ms = performance.now() - t0;
  if (result < 0) return { result };
  const buffer = M.HEAPU8.slice(arrays, arrays + 2 * result * VERTEX_BYTES).buffer;
  return { result, buffer, ms, transfer: [buffer] };
}

// Milliseconds for frames calls of get_frame_data from start on, for measuring.
function timeFrames({ start, frames }) {
  if (!engine || !arrays) return { result: -1 };
  const t0 = performance.now();
  for (let f = 0; f < frames; f++) engine._get_frame_data(0, start + f * count, arrays, arrays + count * VERTEX_BYTES);
  return { result: count, ms: performance.now() - t0, memory: engine.HEAPU8.length };
}

// Instantiates the module and runs the engine a few times on a small genome.
async function warm() {
  const M = await module();
  if (!arrays) {
    const genome = new Blob([warmUpFasta(65536)]);
    withMountedFile(M, genome, 'warm.fasta', (path) => withCString(M, path, (p) => {
      for (let k = 0; k < 3; k++) { M._init_engine(p); M._cleanup_engine(); }
    }));
  }
  output.take();
  return { ok: true };
}

const OPS = { open, frame, warm, time_frames: timeFrames, memory: () => ({ memory: engine ? engine.HEAPU8.length : 0 }) };

serveRequests(OPS);
