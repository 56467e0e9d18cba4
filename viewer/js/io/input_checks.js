// What a dropped or chosen file is, from its first bytes: a CSV the viewer draws, a FASTA genome,
// or something to refuse with a message the user can act on. A file is taken as FASTA by the rules
// both programs read it with (helixgen's loader and the engine's agree on them):
// - a compressed file (gzip, bzip2, xz, zstd, by compression.js's table of first bytes) is
//   refused: the page hands its readers a gzip's decompressed file, so one seen here is compressed
//   twice;
// - a UTF-8 byte-order mark at the start is skipped;
// - the file is read in pieces of at most 4095 characters (a line, or the next 4095 characters of
//   a longer one); a header is a piece whose ">" begins a line, and the rest of its line is dropped;
// - every piece before the first header is ignored, whatever it holds (blank lines, comments such
//   as ";made by a tool");
// - every letter of the later pieces, folded to upper case, is a base, up to a NUL in its piece.
// Refused besides: an empty file, a file whose first MiB holds no base and is the whole file, and
// a protein FASTA (the page's own check, on the bases as the programs read them).
import { headerKind } from './csv.js';
import { compressionOf } from './compression.js';
import { compressedFailure, failure, noBasesFailure } from './failures.js';
import { fileHead, HEAD_BYTES } from './file_head.js';

const SNIFF_BYTES = HEAD_BYTES;
const PIECE_CHARS = 4095;  // what one read of the loaders' 4096-byte line buffer takes

const ZIP = [0x50, 0x4b, 0x03, 0x04];  // no program refuses it, but one without bases gets a hint

// Letters that name an amino acid but no nucleotide (IUPAC): a sequence rich in them is a protein.
const PROTEIN_ONLY = 'EFILPQJOZX';
const PROTEIN_SHARE = 0.1;

// Per byte: 1 for a letter (a base), 3 for a letter only a protein has, 0 for the rest; a piece's
// bases are the sum of the low bits, its protein letters of the high ones.
const kLetterClass = new Uint8Array(256);
for (let c = 65; c <= 90; c++) kLetterClass[c] = kLetterClass[c + 32] = 1;
for (const l of PROTEIN_ONLY) kLetterClass[l.charCodeAt(0)] = kLetterClass[l.charCodeAt(0) + 32] = 3;

const NL = 10, GT = 62;
const IGNORED = 0, HEADER = 1, HEADER_REST = 2, SEQUENCE = 3;

// The bases the programs take from bytes (the start of a file): {headers, bases, protein}, the
// number of header lines, of bases, and of bases that only a protein has. A piece at a time: its
// line end and NUL are found by the browser's search, and its letters counted in one tight loop,
// since this runs on the first MiB of every file opened before its view is drawn.
export function programBases(bytes) {
  const n = bytes.length;
  const mark = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf ? 3 : 0;
  let used = mark;         // characters of the piece under way, the mark counted in the first
  let atLineStart = true;  // the next piece begins a line
  let kind = IGNORED, inSequence = false;
  let headers = 0, bases = 0, protein = 0;
  let nextNl = -1, nextNul = -1;  // the next line end and NUL at or after i (n: none)
  for (let i = mark; i < n;) {
    const c = bytes[i];
    if (atLineStart && c === GT) { kind = HEADER; inSequence = true; headers++; }
    else if (!atLineStart && (kind === HEADER || kind === HEADER_REST)) kind = HEADER_REST;
    else kind = inSequence ? SEQUENCE : IGNORED;
    // The piece: through its line end, or to its last character, or to the end of bytes.
    if (nextNl < i) { nextNl = bytes.indexOf(NL, i); if (nextNl < 0) nextNl = n; }
    let stop = Math.min(n, i + PIECE_CHARS - used);
    const lineEnds = nextNl < stop;
    if (lineEnds) stop = nextNl + 1;
    if (kind === SEQUENCE) {
      if (nextNul < i) { nextNul = bytes.indexOf(0, i); if (nextNul < 0) nextNul = n; }
      const last = Math.min(stop, nextNul);  // letters count up to a NUL in their piece
      let sum = 0, high = 0;
      for (let k = i; k < last; k++) { const t = kLetterClass[bytes[k]]; sum += t & 1; high += t >> 1; }
      bases += sum;
      protein += high;
    }
    used += stop - i;
    i = stop;
    if (lineEnds || used === PIECE_CHARS) { used = 0; atLineStart = lineEnds; }
  }
  return { headers, bases, protein };
}

const startsWith = (bytes, magic) => magic.every((b, i) => bytes[i] === b);

// Whether head (a file's first bytes) begins with the header line of a CSV the viewer draws.
function csvHeader(head) {
  const start = head[0] === 0xef && head[1] === 0xbb && head[2] === 0xbf ? 3 : 0;
  let end = head.indexOf(NL, start);
  if (end < 0) end = head.length;
  return Boolean(headerKind(head.subarray(start, head[end - 1] === 13 ? end - 1 : end)));
}

const CSV_NAME = /\.csv$/i;

// Whether classifyFile may call the file of this head and name a CSV, told from its first line
// and its name alone (no pass over the head's bases): what else it is waits for classifyFile.
export function mayBeCsv(head, name) {
  return csvHeader(head) || CSV_NAME.test(name || '');
}

// {kind: 'csv' | 'fasta'} or {failure: {kind, message}}.
export async function classifyFile(file) {
  const refuse = (f) => ({ failure: f });
  if (file.size === 0) return refuse(failure('empty', 'the file is empty'));
  const whole = file.size <= SNIFF_BYTES;
  const head = await fileHead(file);
  const packed = compressionOf(head);
  if (packed) return refuse(compressedFailure(packed.format, file.name));
  if (csvHeader(head)) return { kind: 'csv' };
  const { headers, bases, protein } = programBases(head);
  // A file named .csv that no program would read a base from is a CSV: its reader says what is wrong.
  if (CSV_NAME.test(file.name || '') && bases === 0) return { kind: 'csv' };
  if (bases === 0 && whole) {
    const zip = startsWith(head, ZIP) ? '; it is a zip archive: unzip it first and open the FASTA file in it' : '';
    if (headers === 0) {
      return refuse(failure('not_fasta',
        `not a FASTA file (no line begins with ">") and not a helixgen or velkor_host CSV${zip}`));
    }
    const f = noBasesFailure();
    return refuse(zip ? failure(f.kind, f.message + zip) : f);
  }
  if (bases > 0 && protein / bases > PROTEIN_SHARE) {
    return refuse(failure('protein',
      `this looks like a protein FASTA (${Math.round(100 * protein / bases)}% of its letters are amino acids only, such as E, F, I, L, P, Q); the engine reads DNA`));
  }
  return { kind: 'fasta' };
}
