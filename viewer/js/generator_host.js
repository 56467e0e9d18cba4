// The page as helixgen's host: one worker runs its stages; the page asks for the spiral of the
// first count bases and for the CSV of it.
import { workerClient } from './worker_client.js';

let client = null;

function generator() {
  if (!client) client = workerClient(new URL('./generator_worker.js', import.meta.url));
  return client;
}

// Starts the worker and its module ahead of the first spiral.
export function warmGenerator() {
  return generator().request({ op: 'warm' });
}

// {ok, length, count, stdout (loader lines), statistics, stderr, generateMs, strands}: count
// points per strand, or with count -1 every base up to max. key names the file so the worker
// loads it only once.
export function generateSpiral(file, key, count, max) {
  return generator().request({ op: 'generate', file, key, count, max });
}

// {ok, blob, stdout}: the CSV export_csv writes for the last spiral.
export function spiralCsv() {
  return generator().request({ op: 'save' });
}

// Bytes of the generator module's memory.
export function generatorMemory() {
  return client ? client.request({ op: 'memory' }).then((r) => r.memory) : Promise.resolve(0);
}
