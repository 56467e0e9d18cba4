// The record index of a file the page opened, made once: the records' list, the annotation that
// is matched to the genome and a record shown alone all ask here, and one streaming pass over the
// file answers them all. A pass still under way when the file is left (stopIndexing) ends at
// once and answers null; the file is indexed anew if it is asked for again.
import { indexFastaStream } from './record_index.js';

const made = new WeakMap();  // Blob -> the promise of its index
const running = new Set();   // the passes under way: {file, stopped}
let passes = 0;              // passes begun, for the tests

// The promise of file's index (a File or Blob, decompressed): see indexFastaBytes. Resolves with
// null when stopIndexing ended the pass first.
export function recordIndexOf(file) {
  if (!made.has(file)) made.set(file, indexPass(file));
  return made.get(file);
}

// Ends the passes under way except that of keep (a file, or none): their files are no longer
// shown, and a genome opened next should not share the machine with them.
export function stopIndexing(keep = null) {
  for (const pass of running) {
    if (pass.file === keep) continue;
    pass.stopped = true;
    made.delete(pass.file);
    running.delete(pass);
  }
}

// Index passes begun since the page opened.
export function indexPasses() {
  return passes;
}

async function indexPass(file) {
  const pass = { file, stopped: false };
  passes += 1;
  running.add(pass);
  try {
    const index = await indexFastaStream(stoppable(file.stream(), () => !pass.stopped));
    return pass.stopped ? null : index;
  } catch (err) {
    if (!pass.stopped) made.delete(file);  // a read that failed is tried again by the next ask
    throw err;
  } finally {
    running.delete(pass);
  }
}

// stream's chunks while alive() holds: a pass over a file no longer shown stops at once.
function stoppable(stream, alive) {
  const reader = stream.getReader();
  return new ReadableStream({
    async pull(out) {
      if (!alive()) { reader.cancel(); out.close(); return; }
      const { done, value } = await reader.read();
      if (done) out.close(); else out.enqueue(value);
    },
  });
}
