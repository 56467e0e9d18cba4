// The page as the engine's host: one worker runs the engine module, the page asks it for the
// report, the getters and frames of cell 0.
import { workerClient } from './worker_client.js';
import { failureOf } from '../io/failures.js';
import { markLoad } from '../io/load_marks.js';

let client = null;

function engine() {
  if (!client || client.ended()) client = workerClient(new URL('./engine_worker.js', import.meta.url));
  return client;
}

// Starts the worker and its module ahead of the first genome.
export function warmEngine() {
  return engine().request({ op: 'warm' });
}

// Loads file (a File or Blob) into the engine: {ok, failure?: {kind, message}, report (standard
// output and error), getters, initMs, readMs (the part of initMs spent waiting for the file)}.
// A module that cannot start answers {ok: false, failure: {kind: 'module', message}}.
export async function openGenome(file, name) {
  try {
    markLoad('engine-asked');
    const reply = await engine().request({ op: 'open', file, name });
    markLoad('engine-answered');
    return reply;
  } catch (e) {
    return { ok: false, failure: failureOf(e), report: '' };
  }
}

// The records of both strands at start: {result, buffer (strand 1 then strand 2), ms}.
export function requestFrame(start) {
  return engine().request({ op: 'frame', start });
}

// Milliseconds for frames consecutive frames from start, timed inside the worker.
export function timeFrames(start, frames) {
  return engine().request({ op: 'time_frames', start, frames });
}

// Bytes of the engine module's memory.
export function engineMemory() {
  return client ? client.request({ op: 'memory' }).then((r) => r.memory) : Promise.resolve(0);
}
