// The first bytes of a file, read once: the checks a file goes through as it opens (annotation,
// compression, the kind of file, its identity for links) all look at its first bytes, so they
// share the browser's reads rather than each slicing the file again. Those that decide where the
// file goes look at START_BYTES, a read that is quick; the kind of file and its identity at its
// first MiB, HEAD_BYTES, which then answers any later ask of fewer bytes too.

export const START_BYTES = 4096;
export const HEAD_BYTES = 1 << 20;

const heads = new WeakMap();  // File or Blob -> Map of bytes asked for -> Promise of them

// A Promise of the file's first min(size, bytes) bytes as a Uint8Array (shared: read only).
export function fileHead(file, bytes = HEAD_BYTES) {
  let reads = heads.get(file);
  if (!reads) heads.set(file, reads = new Map());
  for (const [n, read] of reads) {
    if (n >= bytes) return n === bytes ? read : read.then((b) => b.subarray(0, bytes));
  }
  const read = file.slice(0, Math.min(file.size, bytes)).arrayBuffer().then((b) => new Uint8Array(b));
  reads.set(bytes, read);
  read.catch(() => reads.delete(bytes));  // a file that could not be read is tried again next time
  return read;
}
