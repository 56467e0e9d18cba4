// Decompresses a dropped gzip or bgzip file off the page's thread: the page gets back a File (a
// Blob the browser holds), never the decompressed bytes themselves.
import { openableFile } from '../io/decompressed_file.js';
import { notify, serveRequests } from './worker_support.js';

async function open({ file, name }) {
  const r = await openableFile(file, { name, onProgress: (done) => notify({ progress: true, done }) });
  return r.failure ? { ok: false, failure: r.failure } : { ok: true, file: r.file, compressed: r.compressed };
}

serveRequests({ open });
