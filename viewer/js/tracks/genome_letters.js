// Every base of a FASTA file as the page's programs read it, and where each record's bases begin,
// for the composition tracks: read in one pass from the file's stream, never held as text.
// The rule (io/records/record_index.js states it whole): a UTF-8 byte-order mark at the start is
// passed over; text before the first header line and the header lines are skipped; every letter
// after, folded to upper case, is a base, up to a NUL on its line (the programs stop at a NUL in
// their 4,095-character piece; taken per line here, which is the same for lines of sequence up to
// that long). A record that holds no base starts nothing, so the starts ascend strictly from 0.
const NL = 10, GT = 62, NUL = 0;

// Per byte: the base it is (upper case), 0 for a byte that is none.
const BASE = new Uint8Array(256);
for (let c = 65; c <= 90; c++) BASE[c] = BASE[c + 32] = c;

// Resolves with {letters: Uint8Array, records: [start, ...]} of blob (uncompressed FASTA).
export async function genomeLetters(blob) {
  let letters = new Uint8Array(Math.max(16, blob.size));
  const records = [];
  let n = 0, lineStart = true, skip = true, seenHeader = false, startPending = false, first = true;
  const reader = blob.stream().getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    let i = 0;
    if (first) {
      first = false;
      if (value.length >= 3 && value[0] === 0xef && value[1] === 0xbb && value[2] === 0xbf) i = 3;
    }
    if (n + value.length > letters.length) {
      const grown = new Uint8Array(Math.max(2 * letters.length, n + value.length));
      grown.set(letters.subarray(0, n));
      letters = grown;
    }
    for (; i < value.length; i++) {
      const c = value[i];
      if (c === NL) { lineStart = true; if (seenHeader) skip = false; continue; }
      if (lineStart && c === GT) { skip = true; seenHeader = true; startPending = true; lineStart = false; continue; }
      lineStart = false;
      if (skip) continue;
      if (c === NUL) { skip = true; continue; }
      const b = BASE[c];
      if (!b) continue;
      if (startPending) { records.push(n); startPending = false; }
      letters[n++] = b;
    }
  }
  return { letters: letters.subarray(0, n), records: records.length ? records : [0] };
}
