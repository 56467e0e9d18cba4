// What says a file is the one a link names: its name, its size, and SHA-256 over its first and
// last MiB (the whole file when it is at most 2 MiB), read as two slices so that a genome of
// gigabytes costs two MiB of reading. The hash is kept to its first 64 bits: enough to tell two
// files of one name and size apart, and short in a link.
import { fileHead, HEAD_BYTES } from './file_head.js';

export const EDGE_BYTES = HEAD_BYTES;  // the head the file's other checks read covers the first edge
export const HASH_HEX = 16;

// {name, size, hash} of a File or Blob; hash is HASH_HEX hex digits.
export async function fileIdentity(file) {
  const size = file.size;
  const parts = [(await fileHead(file)).subarray(0, Math.min(size, EDGE_BYTES))];
  if (size > EDGE_BYTES) parts.push(await file.slice(Math.max(EDGE_BYTES, size - EDGE_BYTES), size).arrayBuffer());
  const bytes = new Uint8Array(parts.reduce((n, p) => n + p.byteLength, 0));
  let at = 0;
  for (const p of parts) { bytes.set(new Uint8Array(p), at); at += p.byteLength; }
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  const hash = Array.from(digest.subarray(0, HASH_HEX / 2), (b) => b.toString(16).padStart(2, '0')).join('');
  return { name: file.name || 'file', size, hash };
}

// Whether identity a and b are of the same file.
export function sameFile(a, b) {
  return Boolean(a && b) && a.name === b.name && a.size === b.size && a.hash === b.hash;
}
