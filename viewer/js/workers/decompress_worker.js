// Decompresses a dropped gzip or bgzip file off the page's thread: the page gets back a File (a
// Blob the browser holds), never the decompressed bytes themselves.
import { openableFile } from '../io/decompressed_file.js';
import { notify, serveRequests } from './worker_support.js';

// ms: the decompression's own time in the worker, without the worker's start.
async function open({ file, name }) {
  const t0 = performance.now();
  const r = await openableFile(file, { name, onProgress: (done) => notify({ progress: true, done }) });
  const ms = performance.now() - t0;
  return r.failure ? { ok: false, failure: r.failure } : { ok: true, file: r.file, compressed: r.compressed, ms };
}

serveRequests({ open });
