// Request and reply over a worker: each request gets an id and a promise of its reply; messages
// without an id (progress) go to the listener given. A reply with `error` (the request threw in
// the worker), or a worker that could not start, rejects with an Error whose `failure` is the
// worker's {kind, message} ({kind: 'module'} when the worker did not start or failed outside any
// request, {kind: 'cancelled'} once it is terminated). Every request is answered: a worker that
// fails is ended, and what it still owed and everything asked of it later fail at once.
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
  let failed = null;  // a worker that failed answers nothing more: later requests fail at once
  const end = (f) => {
    worker.terminate();
    failed = rejection(f);
    for (const w of waiting.values()) w.reject(failed);
    waiting.clear();
  };
  worker.onmessage = (e) => {
    // A reply the browser could not read (an array it had no memory for) comes as null, its id
    // lost with it: nothing the worker owes can be told apart any more.
    if (!e.data || typeof e.data !== 'object') {
      end(failure('module', 'a reply of the worker could not be read; the browser may have run out of memory'));
      return;
    }
    const w = waiting.get(e.data.id);
    if (!w) {
      // A fault outside any request (worker_support.js): the worker cannot be trusted to answer.
      if (e.data.fault !== undefined) end(failure('module', `the worker failed: ${e.data.fault}`));
      else onNotice(e.data);
      return;
    }
    waiting.delete(e.data.id);
    if (e.data.error) w.reject(rejection(e.data.failure || failure('module', e.data.error)));
    else w.resolve(e.data);
  };
  worker.onmessageerror = () => end(failure('module', 'the worker sent a reply that could not be read'));
  worker.onerror = (e) => {
    end(failure('module', e.message || 'the worker failed to start'));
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
    // Whether the worker has ended (failed or terminated): it answers nothing more.
    ended: () => failed !== null,
    // Stops the worker at once, whatever it runs; what it still owed is answered with a
    // 'cancelled' failure.
    terminate() {
      end(failure('cancelled', 'the run was cancelled'));
    },
  };
}
