// The records of a FASTA file and where each lies: in the file's bytes, and in the one joined
// sequence each of the page's two programs reads from the file. Read in one pass, in chunks of any
// size, so a file is never held whole.
//
// Both programs read the file in pieces of at most 4095 characters (a line, or the next 4095
// characters of a longer one) and agree on what a piece is:
// - a UTF-8 byte-order mark at the start is passed over, counted in the first piece;
// - a header is a piece whose '>' begins a line; the later pieces of an over-long header line are
//   dropped, and the programs keep the header's first 4094 characters after the '>';
// - pieces before the first header are ignored;
// - every letter of the later pieces, folded to upper case, is a base, up to a NUL in its piece.
// helixgen keeps every base; the engine keeps the first ENGINE_MAX_BASES and drops the rest.
// A record runs from its header's '>' up to the next header's '>' (or the end of the file), so
// its bytes alone are a FASTA file the programs read as they read that record in the whole file.

export const ENGINE_MAX_BASES = 16777215;  // the engine's buffer is 16 MiB with its NUL

const PIECE_CHARS = 4095;  // what one read of the loaders' 4096-byte line buffer takes
const HEADER_KEPT = PIECE_CHARS - 1;  // header characters after '>' the programs keep
const NL = 10, CR = 13, GT = 62;
const IGNORED = 0, HEADER = 1, HEADER_REST = 2, SEQUENCE = 3;

// 1 for the bytes that are a base ('A'-'Z', 'a'-'z'), 0 for the rest.
const kLetter = new Uint8Array(256);
for (let c = 65; c <= 90; c++) kLetter[c] = kLetter[c + 32] = 1;

const utf8 = new TextDecoder('utf-8');

// A record's name: the header's first word, as the annotation readers match it.
export const recordNameOf = (header) => header.trim().split(/\s/)[0];

// The header's text from the bytes of its line after '>' (line end not included): the whole
// text, and the part the programs keep (what helixgen's report names a file of this record).
function headerTexts(bytes) {
  let n = bytes.length;
  if (n > 0 && bytes[n - 1] === CR) n--;
  const header = utf8.decode(bytes.subarray(0, n));
  let kept = Math.min(bytes.length, HEADER_KEPT);
  const nul = bytes.subarray(0, kept).indexOf(0);
  if (nul >= 0) kept = nul;
  if (kept > 0 && bytes[kept - 1] === CR) kept--;
  const programHeader = kept === n ? header : utf8.decode(bytes.subarray(0, kept));
  return { header, programHeader };
}

function joined(bytes) {
  if (bytes.length === 1) return bytes[0];
  const out = new Uint8Array(bytes.reduce((s, b) => s + b.length, 0));
  let at = 0;
  for (const b of bytes) { out.set(b, at); at += b.length; }
  return out;
}

// A reader fed the file's bytes in order: push(chunk) any number of times, then finish() gives
// the index (see indexFastaBytes). Chunks may be cut anywhere; each is read once and not kept.
export function createRecordIndexer() {
  const records = [];
  let offset = 0;            // bytes of the file seen before the chunk under way
  let marked = false;        // the byte-order mark is decided
  let pending = null;        // the first bytes, held until the mark can be told
  let byteOrderMark = false;
  let column = 0;            // characters of the piece under way
  let fresh = true;          // the next byte begins a piece
  let kind = IGNORED;
  let atLineStart = true;    // the next piece begins a line
  let lettersEnded = false;  // a NUL ended the letters of this piece
  let bases = 0;
  let current = null;        // the record under way
  let headerParts = null;    // its header line's bytes so far, while the line lasts

  const closeHeader = () => {
    const { header, programHeader } = headerTexts(joined(headerParts));
    Object.assign(current, { name: recordNameOf(header), header, programHeader,
      headerCut: programHeader !== header });
    headerParts = null;
  };
  const closeRecord = (end) => {
    if (!current) return;
    if (headerParts) closeHeader();
    current.byteEnd = end;
    current.length = bases - current.start;
    records.push(current);
  };

  function read(b, base, from = 0) {
    let i = from;
    const end = b.length;
    // The next line end and NUL at or after i (end when none): found once each, however long.
    let nextNl = -1, nextNul = -1;
    while (i < end) {
      let skip = 0;  // the '>' of a header piece is no header text
      if (fresh) {
        const c = b[i];
        if (atLineStart && c === GT) {
          closeRecord(base + i);
          current = { start: bases, byteStart: base + i };
          headerParts = [];
          kind = HEADER;
          skip = 1;
        } else if (!atLineStart && (kind === HEADER || kind === HEADER_REST)) kind = HEADER_REST;
        else kind = current ? SEQUENCE : IGNORED;
        lettersEnded = false;
        fresh = false;
      }
      // This piece's stretch inside the chunk: through its line end, or to its last character.
      if (nextNl < i) { nextNl = b.indexOf(NL, i); if (nextNl < 0) nextNl = end; }
      let stop = Math.min(end, i + PIECE_CHARS - column);
      const lineEnds = nextNl < stop;
      if (lineEnds) stop = nextNl + 1;
      if (kind === SEQUENCE && !lettersEnded) {
        if (nextNul < i) { nextNul = b.indexOf(0, i); if (nextNul < 0) nextNul = end; }
        let last = stop;
        if (nextNul < stop) { last = nextNul; lettersEnded = true; }
        let n = 0;
        for (let k = i; k < last; k++) n += kLetter[b[k]];
        bases += n;
      }
      if (headerParts) {
        headerParts.push(b.slice(i + skip, lineEnds ? stop - 1 : stop));
        if (lineEnds) closeHeader();
      }
      column += stop - i;
      i = stop;
      if (lineEnds || column === PIECE_CHARS) {
        column = 0;
        fresh = true;
        atLineStart = lineEnds;
      }
    }
  }

  // The mark counts towards the first piece, whose kind the byte after it decides.
  function decideMark(b) {
    marked = true;
    byteOrderMark = b.length >= 3 && b[0] === 0xef && b[1] === 0xbb && b[2] === 0xbf;
    if (byteOrderMark) column = 3;
    read(b, 0, byteOrderMark ? 3 : 0);
  }

  return {
    push(chunk) {
      const b = chunk instanceof Uint8Array ? chunk : new Uint8Array(chunk);
      if (!marked) {
        pending = pending ? joined([pending, b]) : b;
        if (pending.length >= 3) { decideMark(pending); offset = pending.length; pending = null; }
        return;
      }
      read(b, offset);
      offset += b.length;
    },
    finish() {
      if (!marked && pending) { decideMark(pending); offset = pending.length; pending = null; }
      closeRecord(offset);
      const engineBases = Math.min(bases, ENGINE_MAX_BASES);
      const out = records.map((r) => {
        const s = Math.min(r.start, ENGINE_MAX_BASES);
        return { name: r.name, header: r.header, programHeader: r.programHeader, headerCut: r.headerCut,
          length: r.length, byteStart: r.byteStart, byteEnd: r.byteEnd,
          helixgen: { start: r.start, length: r.length },
          engine: { start: s, length: Math.min(r.start + r.length, ENGINE_MAX_BASES) - s } };
      });
      return {
        records: out,
        bases: { helixgen: bases, engine: engineBases },
        fileBytes: offset,
        preambleBytes: out.length ? out[0].byteStart : offset,
        byteOrderMark,
      };
    },
  };
}

// The index of a whole file's bytes (a Uint8Array): { records, bases: { helixgen, engine },
// fileBytes, preambleBytes, byteOrderMark }. Each record, in file order: { name, header,
// programHeader, headerCut, byteStart, byteEnd, length, helixgen: { start, length }, engine:
// { start, length } }. header is the header line after '>' without its line end; programHeader
// the part of it the programs keep (headerCut: it is shorter). byteStart is the '>' and byteEnd
// the next record's '>' or the file's end. length counts the record's bases; helixgen.start and
// engine.start are the 0-based index of its first base in each program's joined sequence, and
// engine.length what the engine keeps of it (less than length past ENGINE_MAX_BASES). A file with
// no header line has no record; preambleBytes are the bytes before the first header.
export function indexFastaBytes(bytes) {
  const indexer = createRecordIndexer();
  indexer.push(bytes);
  return indexer.finish();
}

// The same from a ReadableStream of byte chunks (a Blob's stream(), a decompressing stream).
export async function indexFastaStream(stream) {
  const indexer = createRecordIndexer();
  const reader = stream.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    indexer.push(value);
  }
  return indexer.finish();
}

// The same from a File or Blob, read a chunk at a time.
export const indexFastaFile = (blob) => indexFastaStream(blob.stream());
