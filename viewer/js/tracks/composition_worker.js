// Computes the composition tracks off the page's thread, one request at a time:
//   {id, op: 'compute', letters: Uint8Array, window?, records?, circular?}
//   -> {id, ok: true, window, circular, tracks: {NAME: {values: Float32Array, min, max}},
//       origin, terminus, ms, letters}
//   -> {id, ok: false, failure: {kind, message}}
// The tracks' arrays are handed over without copying, and so are the letters, given back to the
// page, which may send them the same way.
import { compositionTracks, TRACKS } from './composition.js';
import { serveRequests } from '../worker_support.js';

function compute({ letters, window, records, circular }) {
  const t0 = performance.now();
  const result = compositionTracks(letters, { window, records, circular });
  if (!result.ok) return { ok: false, failure: result.failure };
  const transfer = TRACKS.map((t) => result.tracks[t.name].values.buffer);
  transfer.push(letters.buffer);
  return { ...result, ms: performance.now() - t0, letters, transfer };
}

serveRequests({ compute });
