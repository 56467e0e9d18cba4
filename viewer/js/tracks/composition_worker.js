// Computes the composition tracks off the page's thread, one request at a time:
//   {id, op: 'warm', length?} -> {id, ok: true}
//       once the loop is compiled and, given the genome's length, the tracks' arrays are made and
//       written once: asked when a genome is loaded, so that its first tracks wait for neither
//       (a first compute warms up by itself)
//   {id, op: 'compute', letters: Uint8Array, window?, records?, circular?, into?}
//   -> {id, ok: true, window, circular, tracks: {NAME: {values: Float32Array, min, max}},
//       origin, terminus, ms, letters}
//   -> {id, ok: false, failure: {kind, message}}
// The tracks' arrays are handed over without copying, and so are the letters, given back to the
// page, which may send them the same way; into, an earlier answer's tracks sent back (handed
// over), is filled again for a new window.
import { compositionTracks, TRACKS } from './composition.js';
import { serveRequests, warmUpFasta } from '../workers/worker_support.js';

const WARM_UP_BASES = 65536;
const WARM_UP_ROUNDS = 3;

let compiled = false;
let ready = null;  // tracks made by warm for a genome of its length, until a compute takes them

function compute({ letters, window, records, circular, into }) {
  warm({});
  const t0 = performance.now();
  const result = compositionTracks(letters, { window, records, circular, into: into || ready || undefined });
  ready = null;
  if (!result.ok) return { ok: false, failure: result.failure };
  const transfer = TRACKS.map((t) => result.tracks[t.name].values.buffer);
  transfer.push(letters.buffer);
  return { ...result, ms: performance.now() - t0, letters, transfer };
}

// The tracks of a small genome a few times, circular and in records, so the browser has compiled
// the loop fully before the first genome, whose tracks are one long call: cold, it runs for a
// good part in the interpreter while the compiler catches up. The arrays for a genome of length
// bases are written once here, as a fresh array's first writes (the system handing over its
// pages) take a good share of the tracks' time.
function warm({ length }) {
  if (!compiled) {
    compiled = true;
    const text = new TextEncoder().encode(warmUpFasta(WARM_UP_BASES));
    const letters = text.subarray(text.indexOf(10) + 1, text.length - 1);
    for (let k = 0; k < WARM_UP_ROUNDS; k++) {
      compositionTracks(letters, { window: 101 });
      compositionTracks(letters, { window: 100, records: [0, letters.length >> 1] });
    }
  }
  if (Number.isInteger(length) && length > 0) {
    ready = {};
    for (const t of TRACKS) ready[t.name] = { values: new Float32Array(length).fill(NaN) };
  }
  return { ok: true };
}

serveRequests({ compute, warm });
