// What every reader of the page (the engine, helixgen, the CSV readers, the annotation readers)
// opens in place of a dropped file: the file itself, or its decompressed File when it is gzip or
// bgzip, decompressed in a worker of its own. Only the file's first bytes are read on the page's
// thread.
import { compressionOf, refusedCompression } from '../io/compression.js';
import { workerClient } from './worker_client.js';
import { failureOf } from '../io/failures.js';

let running = null;  // the worker decompressing, stopped when a newer file is opened

// {file, compressed: null | 'gzip', ms (the decompression's own time, for a gzip)} or {failure:
// {kind, message}} (a refused compression, a gzip cut short or damaged, or a file that could not
// be read). onProgress(decompressed bytes so far).
export async function openable(file, { name, onProgress = () => {} } = {}) {
  const named = name || file.name || '';
  let entry;
  try {
    entry = compressionOf(new Uint8Array(await file.slice(0, 8).arrayBuffer()));
  } catch (err) {
    return { failure: { kind: 'read', message: `could not read the file: ${failureOf(err).message}` } };
  }
  if (!entry) return { file, compressed: null };
  if (!entry.opened) return { failure: refusedCompression(entry, named) };
  if (running) running.terminate();
  const mine = workerClient(new URL('./decompress_worker.js', import.meta.url), (m) => { if (m.progress) onProgress(m.done); });
  running = mine;
  try {
    const reply = await mine.request({ op: 'open', file, name: named });
    return reply.ok ? { file: reply.file, compressed: reply.compressed, ms: reply.ms } : { failure: reply.failure };
  } catch (err) {
    return { failure: failureOf(err, 'read') };
  } finally {
    mine.terminate();
    if (running === mine) running = null;
  }
}
