// What every reader of the page (the engine, helixgen, the CSV readers, the annotation readers)
// opens in place of a dropped file: the file itself, or its decompressed File when it is gzip or
// bgzip, decompressed in a worker of its own. Only the file's first bytes are read on the page's
// thread.
import { compressionOf, refusedCompression } from '../io/compression.js';
import { workerClient } from './worker_client.js';
import { failureOf } from '../io/failures.js';
import { fileHead, START_BYTES } from '../io/file_head.js';

// {file, compressed: null | 'gzip', ms (the decompression's own time, for a gzip)} or {failure:
// {kind, message}} (a refused compression, a gzip cut short or damaged, or a file that could not
// be read). onProgress(decompressed bytes so far). Each call has a worker of its own, so a genome
// and an annotation may be opened at once; signal (an AbortSignal), if given, stops it, and the
// call then gives a 'cancelled' failure.
export async function openable(file, { name, onProgress = () => {}, signal } = {}) {
  const named = name || file.name || '';
  let entry;
  try {
    entry = compressionOf(await fileHead(file, START_BYTES));
  } catch (err) {
    return { failure: { kind: 'read', message: `could not read the file: ${failureOf(err).message}` } };
  }
  if (!entry) return { file, compressed: null };
  if (!entry.opened) return { failure: refusedCompression(entry, named) };
  const mine = workerClient(new URL('./decompress_worker.js', import.meta.url), (m) => { if (m.progress) onProgress(m.done); });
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
  }
}
