// Request and reply over a worker: each request gets an id and a promise of its reply; messages
// without an id (progress) go to the listener given.
export function workerClient(url, onNotice = () => {}) {
  const worker = new Worker(url, { type: 'module' });
  const waiting = new Map();
  let next = 1;
  let failed = null;  // a worker that could not start answers nothing: later requests fail at once
  worker.onmessage = (e) => {
    const w = waiting.get(e.data.id);
    if (!w) { onNotice(e.data); return; }
    waiting.delete(e.data.id);
    if (e.data.error) w.reject(new Error(e.data.error)); else w.resolve(e.data);
  };
  worker.onerror = (e) => {
    const err = new Error(e.message || 'the worker failed to start');
    failed = err;
    for (const w of waiting.values()) w.reject(err);
    waiting.clear();
    e.preventDefault();
  };
  return {
    request(message, transfer = []) {
      if (failed) return Promise.reject(failed);
      const id = next++;
      return new Promise((resolve, reject) => {
        waiting.set(id, { resolve, reject });
        worker.postMessage({ id, ...message }, transfer);
      });
    },
    terminate() { worker.terminate(); },
  };
}
