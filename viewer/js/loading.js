// Loading a CSV file in a worker, with its progress reported as (bytesDone, bytesTotal).
import { workerClient } from './worker_client.js';

let client = null;
let onProgress = () => {};

// Resolves with csv.js's result; rejects with the reader's message. A newer call supersedes an
// older one: the older worker is stopped.
export function readCsv(file, progress = () => {}) {
  if (client) client.terminate();
  onProgress = progress;
  client = workerClient(new URL('./csv_worker.js', import.meta.url), (m) => {
    if (m.progress) onProgress(m.done, m.total);
  });
  const mine = client;
  return mine.request({ file }).then((reply) => {
    if (client === mine) { client.terminate(); client = null; }
    return reply.data;
  });
}
