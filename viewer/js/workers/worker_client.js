// Request and reply over a worker: each request gets an id and a promise of its reply; messages
// without an id (progress) go to the listener given. A reply with `error` (the request threw in
// the worker), or a worker that could not start, rejects with an Error whose `failure` is the
// worker's {kind, message} ({kind: 'module'} when the worker did not start, {kind: 'cancelled'}
// once it is terminated).
import { failure } from '../io/failures.js';

function rejection(f) {
  const err = new Error(f.message);
  err.failure = f;
  return err;
}

export function workerClient(url, onNotice = () => {}) {
  const worker = new Worker(url, { type: 'module' });
  const waiting = new Map();
  let next = 1;
  let failed = null;  // a worker that could not start answers nothing: later requests fail at once
  worker.onmessage = (e) => {
    const w = waiting.get(e.data.id);
    if (!w) { onNotice(e.data); return; }
    waiting.delete(e.data.id);
    if (e.data.error) w.reject(rejection(e.data.failure || failure('module', e.data.error)));
    else w.resolve(e.data);
  };
  worker.onerror = (e) => {
    const err = rejection(failure('module', e.message || 'the worker failed to start'));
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
    // Stops the worker at once, whatever it runs; what it still owed is answered with a
    // 'cancelled' failure.
    terminate() {
      worker.terminate();
      failed = rejection(failure('cancelled', 'the run was cancelled'));
      for (const w of waiting.values()) w.reject(failed);
      waiting.clear();
    },
  };
}
