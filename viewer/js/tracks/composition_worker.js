// Computes the composition tracks off the page's thread, one request at a time:
//   {id, op: 'warm', length?} -> {id, ok: true}
//       once the loop is compiled and, given the genome's length, the tracks' arrays are made and
//       written once: asked when a genome is loaded, so that its first tracks wait for neither
//       (a first compute warms up by itself)
//   {id, op: 'compute', letters: Uint8Array, window?, records?, circular?, into?}
//   -> {id, ok: true, window, circular, tracks: {NAME: {values: Float32Array, min, max}},
//       origin, terminus, ms, letters}
//   -> {id, ok: false, failure: {kind, message}}
//   {id, op: 'file', file: Blob, key, window?}
//   -> {id, ok: true, window, circular, tracks, origin, terminus, length, records, ms, readMs}
//       the tracks of a FASTA file's bases, read here (gzip and bgzip decompressed) by the
//       programs' letter rule (genome_letters.js) and kept by key, so a new window reads nothing
// The tracks' arrays are handed over without copying, and so are the letters, given back to the
// page, which may send them the same way; into, an earlier answer's tracks sent back (handed
// over), is filled again for a new window.
import { compositionTracks, TRACKS } from './composition.js';
import { genomeLetters } from './genome_letters.js';
import { serveRequests, warmUpFasta } from '../workers/worker_support.js';
import { openableFile } from '../io/decompressed_file.js';
import { failure } from '../io/failures.js';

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

let held = null;  // {key, letters, records} of the file read last

async function fromFile({ file, key, window }) {
  const t0 = performance.now();
  if (!held || held.key !== key) {
    held = null;
    const opened = await openableFile(file);
    if (opened.failure) return { ok: false, failure: opened.failure };
    let read;
    try {
      read = await genomeLetters(opened.file);
    } catch (e) {
      return { ok: false, failure: failure('read', `could not read the file: ${e.message || e}`) };
    }
    held = { key, ...read };
  }
  const readMs = performance.now() - t0;
  warm({});
  const result = compositionTracks(held.letters, { window, records: held.records });
  if (!result.ok) return { ok: false, failure: result.failure };
  const transfer = TRACKS.map((t) => result.tracks[t.name].values.buffer);
  return { ...result, length: held.letters.length, records: held.records.length, readMs,
    ms: performance.now() - t0, transfer };
}

serveRequests({ compute, warm, file: fromFile });
