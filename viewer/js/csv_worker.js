// Reads a CSV file, or a run of its data lines, off the page's thread and hands the strands over
// without copying them.
import { readBlob, CsvError } from './csv.js';

self.onmessage = async (e) => {
  const { id, file, kind } = e.data;
  try {
    const data = await readBlob(file, (done, total) => { self.postMessage({ progress: true, done, total }); },
      undefined, kind || null);
    const transfer = [];
    for (const s of data.strands) {
      for (const v of Object.values(s)) if (ArrayBuffer.isView(v) && !transfer.includes(v.buffer)) transfer.push(v.buffer);
    }
    self.postMessage({ id, data }, transfer);
  } catch (err) {
    const csv = err instanceof CsvError;
    self.postMessage({ id, error: csv ? err.message : `could not read the file: ${err.message || err}`,
      line: csv ? err.line : 0, detail: csv ? err.message.replace(/^line \d+: /, '') : null });
  }
};
