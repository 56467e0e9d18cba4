// Reads a CSV file, or a run of its data lines, off the page's thread and hands the strands over
// without copying them.
import { readBlob, CsvError } from '../io/csv.js';
import { failure, thrownText } from '../io/failures.js';
import { notify, serveRequests } from './worker_support.js';

async function read({ file, header }) {
  try {
    const data = await readBlob(file, (done, total) => notify({ progress: true, done, total }), undefined, header ?? null);
    const transfer = [];
    for (const s of data.strands) {
      for (const v of Object.values(s)) if (ArrayBuffer.isView(v) && !transfer.includes(v.buffer)) transfer.push(v.buffer);
    }
    return { ok: true, data, transfer };
  } catch (err) {
    // Thrown on, so the page's request rejects with the reader's message.
    const f = err instanceof CsvError ? err.failure : failure('read', `could not read the file: ${thrownText(err)}`);
    throw Object.assign(new Error(f.message), { failure: f });
  }
}

serveRequests({ read });
