// What every reader of the page (the engine, helixgen, the CSV readers, the annotation readers)
// opens in place of a dropped file: the file itself, or its decompressed File when it is gzip or
// bgzip, decompressed in a worker of its own. Only the file's first bytes are read on the page's
// thread.
import { compressionOf, refusedCompression } from '../io/compression.js';
import { workerClient } from './worker_client.js';
import { failureOf } from '../io/failures.js';

// A decompressing worker started ahead of the file, so that a file opened does not wait for one to
// start (its module's import takes about as long as a small genome's decompression).
const WORKER_URL = new URL('./decompress_worker.js', import.meta.url);
let spare = null;  // {client, notice}: notice(m) forwards the worker's progress to its caller

function started() {
  const worker = { notice: () => {} };
  worker.client = workerClient(WORKER_URL, (m) => worker.notice(m));
  return worker;
}

// Starts the spare worker now (the page calls this while it waits for a file).
export function warmDecompression() {
  if (!spare) spare = started();
}

// {file, compressed: null | 'gzip', ms (the decompression's own time, for a gzip)} or {failure:
// {kind, message}} (a refused compression, a gzip cut short or damaged, or a file that could not
// be read). onProgress(decompressed bytes so far). Each call has a worker of its own (the spare,
// when there is one), so a genome and an annotation may be opened at once; signal (an
// AbortSignal), if given, stops it, and the call then gives a 'cancelled' failure.
export async function openable(file, { name, onProgress = () => {}, signal } = {}) {
  const named = name || file.name || '';
  let entry;
  try {
    entry = compressionOf(new Uint8Array(await file.slice(0, 8).arrayBuffer()));
  } catch (err) {
    return { failure: { kind: 'read', message: `could not read the file: ${failureOf(err).message}` } };
  }
  if (!entry) return { file, compressed: null };
  if (!entry.opened) return { failure: refusedCompression(entry, named) };
  const worker = spare || started();
  spare = null;
  worker.notice = (m) => { if (m.progress) onProgress(m.done); };
  const mine = worker.client;
  const stop = () => mine.terminate();
  if (signal) signal.addEventListener('abort', stop);
  try {
    if (signal && signal.aborted) stop();
    const reply = await mine.request({ op: 'open', file, name: named });
    return reply.ok ? { file: reply.file, compressed: reply.compressed, ms: reply.ms } : { failure: reply.failure };
  } catch (err) {
    return { failure: failureOf(err, 'read') };
  } finally {
    if (signal) signal.removeEventListener('abort', stop);
    mine.terminate();
    warmDecompression();  // the next file's, started once this one's work is done
  }
}
