// Reads a CSV file off the page's thread and hands the strands over without copying them.
import { readBlob, CsvError } from './csv.js';

self.onmessage = async (e) => {
  const { id, file } = e.data;
  try {
    const data = await readBlob(file, (done, total) => { self.postMessage({ progress: true, done, total }); });
    const transfer = [];
    for (const s of data.strands) {
      for (const v of Object.values(s)) if (ArrayBuffer.isView(v) && !transfer.includes(v.buffer)) transfer.push(v.buffer);
    }
    self.postMessage({ id, data }, transfer);
  } catch (err) {
    self.postMessage({ id, error: err instanceof CsvError ? err.message : `could not read the file: ${err.message || err}`, csv: err instanceof CsvError });
  }
};
