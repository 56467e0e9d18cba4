// The page's side of the annotation reader (annotation_worker.js): one worker, started when the
// first annotation is opened.
import { workerClient } from './worker_client.js';

let client = null;

// { ok, format, features, records, genome, parseMs } or { ok: false, line, message }.
export async function readAnnotation(file, name) {
  if (!client || client.ended()) client = workerClient(new URL('./annotation_worker.js', import.meta.url));
  try {
    return await client.request({ op: 'read', file, name });
  } catch (e) {
    return { ok: false, line: 0, message: `${name}: ${e.message}` };
  }
}
