// The letters of a FASTA file as the page's generator holds them, for tests and benchmarks: text
// before the first header line and the header lines skipped, every record's letters joined in
// upper case, any other byte dropped. A name ending in .gz is gunzipped first.
import { readFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';

export function fastaLetters(path) {
  let text = readFileSync(path);
  if (path.endsWith('.gz')) text = gunzipSync(text);
  const out = new Uint8Array(text.length);
  let n = 0, header = false, inSequence = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === 10) { header = false; continue; }
    if (c === 62 && (i === 0 || text[i - 1] === 10)) { header = true; inSequence = true; continue; }
    if (header || !inSequence) continue;
    const up = c >= 97 && c <= 122 ? c - 32 : c;
    if (up >= 65 && up <= 90) out[n++] = up;
  }
  return out.subarray(0, n);
}
