// Runs the engine's WebAssembly module off the page's thread, through the npm package's host
// (velkor-wasm/host.js, beside the site's js/): the dropped file is mounted in the module's file
// system where it lies and init_engine reads it with the engine's own loader, only as far as its
// capacity; frames are copied out of the module's memory and handed over.
import { hostEngine } from '../../velkor-wasm/host.js';
import * as layout from '../../velkor-wasm/vertex_layout.js';
import { compressedFailure, compressedFormatIn, failure, noBasesFailure } from '../io/failures.js';
import { fileReadingMs, serveRequests, warmUpFasta, withMountedFile } from './worker_support.js';

let host = null;

async function engine() {
  if (!host) host = await hostEngine();
  return host;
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
  const h = await engine();
  h.release();
  const t0 = performance.now();
  const read0 = fileReadingMs();
  const { ok, stdout, stderr } = withMountedFile(h.module, file, name, (path) => h.load(path));
  const initMs = performance.now() - t0;
  const readMs = fileReadingMs() - read0;  // of initMs, the wait for the file's blocks
  // The record's layout goes along, so the page draws the records as the package describes them.
  const reply = { ok, report: stdout + stderr, getters: h.getters(), initMs, readMs, layout: { ...layout } };
  if (!ok) reply.failure = openFailure(stderr, name);
  return reply;
}

function frame({ start }) {
  if (!host) return { result: -1 };
  const t0 = performance.now();
  const result = host.fill(start);
  const ms = performance.now() - t0;
  if (result < 0) return { result };
  const buffer = host.copyFrame(result);
  return { result, buffer, ms, transfer: [buffer] };
}

// Milliseconds for frames calls of get_frame_data from start on, for measuring.
function timeFrames({ start, frames }) {
  if (!host || !host.loaded) return { result: -1 };
  const count = host.getters().points_per_frame;
  const t0 = performance.now();
  for (let f = 0; f < frames; f++) host.fill(start + f * count);
  return { result: count, ms: performance.now() - t0, memory: host.memory };
}

// Instantiates the module and runs the engine a few times on a small genome.
async function warm() {
  const h = await engine();
  if (!h.loaded) {
    const genome = new Blob([warmUpFasta(65536)]);
    withMountedFile(h.module, genome, 'warm.fasta', (path) => {
      for (let k = 0; k < 3; k++) { h.load(path); h.release(); }
    });
  }
  h.take();
  return { ok: true };
}

const OPS = { open, frame, warm, time_frames: timeFrames, memory: () => ({ memory: host ? host.memory : 0 }) };

serveRequests(OPS);
