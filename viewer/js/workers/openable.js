// What every reader of the page (the engine, helixgen, the CSV readers, the annotation readers)
// opens in place of a dropped file: the file itself, or its decompressed File when it is gzip or
// bgzip, decompressed in a worker of its own. Only the file's first bytes are read on the page's
// thread.
import { compressionOf, refusedCompression } from '../io/compression.js';
import { workerClient } from './worker_client.js';
import { failureOf } from '../io/failures.js';
import { fileHead, START_BYTES } from '../io/file_head.js';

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
  // The worker is asked at once, while the page reads the first bytes itself: a plain file is
  // handed on as soon as they are read, and the worker, which only read them too, stays the spare.
  const worker = spare && !spare.client.ended() ? spare : started();  // a spare that failed is not used
  spare = null;
  worker.notice = (m) => { if (m.progress) onProgress(m.done); };
  const mine = worker.client;
  const asked = mine.request({ op: 'open', file, name: named });
  let entry;
  try {
    entry = compressionOf(await fileHead(file, START_BYTES));
  } catch (err) {
    release(worker, asked);
    return { failure: { kind: 'read', message: `could not read the file: ${failureOf(err).message}` } };
  }
  if (!entry || !entry.opened) {
    release(worker, asked);
    return entry ? { failure: refusedCompression(entry, named) } : { file, compressed: null };
  }
  const stop = () => mine.terminate();
  if (signal) signal.addEventListener('abort', stop);
  try {
    if (signal && signal.aborted) stop();
    const reply = await asked;
    return reply.ok ? { file: reply.file, compressed: reply.compressed, ms: reply.ms } : { failure: reply.failure };
  } catch (err) {
    return { failure: failureOf(err, 'read') };
  } finally {
    if (signal) signal.removeEventListener('abort', stop);
    mine.terminate();
    warmDecompression();  // the next file's, started once this one's work is done
  }
}

// A worker asked about a file that needs none: once it has answered, it is the spare again (or
// stopped, when another is the spare by then).
function release(worker, asked) {
  worker.notice = () => {};
  const done = () => {
    if (!spare) spare = worker;
    else worker.client.terminate();
  };
  asked.then(done, () => worker.client.terminate());
}
