// What the engine's and helixgen's loaders can read from a dropped file: the file itself when it
// is not compressed, or its decompressed bytes as a File, built in a worker from the stream's
// chunks. The File is a Blob the browser holds (and may keep on disk), so it is mounted with
// WORKERFS and read a block at a time just as a dropped file is; at most BATCH bytes of it are in
// the worker's memory at once, and it can be posted to other workers without copying.
import { compressionOf, refusedCompression, uncompressedName } from './compression.js';
import { HEAD_READ, gunzipBatches } from './gunzip.js';

const BATCH = 16 << 20;  // decompressed bytes gathered before they join the Blob

// The decompressed bytes of a gzip or bgzip file as a File named without the compression
// extension; rejects with the stream's GunzipError when the file is cut short or damaged (no
// File is made of part of it). onProgress(bytes so far), if given, after each batch. head: the
// file's first bytes, when read already.
export async function decompressedFile(file, { name, onProgress, head } = {}) {
  const named = name || file.name || '';
  let batches = [];  // Blobs of BATCH bytes each, joined into the File at the end
  let parts = [], held = 0, total = 0;
  const chunks = gunzipBatches(file, { name: named, head });
  for (;;) {
    const { done, value } = await chunks.next();
    if (!done) {
      for (const chunk of value) { parts.push(chunk); held += chunk.length; total += chunk.length; }
    }
    if (done || held >= BATCH) {
      // A file of one batch is made from its chunks at once, with no Blob between.
      if (!done || batches.length) batches.push(new Blob(parts));
      else batches = parts;
      parts = []; held = 0;
      if (onProgress) onProgress(total);
    }
    if (done) break;
  }
  return new File(batches, uncompressedName(named) || 'genome', { type: 'application/octet-stream' });
}

// {file, compressed} for the loaders: file itself and compressed null when its first bytes name
// no compression, its decompressed File and 'gzip' for gzip and bgzip; {failure} for a format the
// page refuses, or a gzip that is cut short or damaged.
export async function openableFile(file, { name, onProgress } = {}) {
  // One read serves the compression's magic and the gunzip's look at the first member.
  const head = new Uint8Array(await file.slice(0, HEAD_READ).arrayBuffer());
  const entry = compressionOf(head);
  if (!entry) return { file, compressed: null };
  const named = name || file.name || '';
  if (!entry.opened) return { failure: refusedCompression(entry, named) };
  try {
    return { file: await decompressedFile(file, { name: named, onProgress, head }), compressed: entry.format };
  } catch (err) {
    if (err && err.failure) return { failure: err.failure };
    throw err;
  }
}
