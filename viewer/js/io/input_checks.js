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

const SNIFF_BYTES = 1 << 20;
const PIECE_CHARS = 4095;  // what one read of the loaders' 4096-byte line buffer takes

const ZIP = [0x50, 0x4b, 0x03, 0x04];  // no program refuses it, but one without bases gets a hint

// Letters that name an amino acid but no nucleotide (IUPAC): a sequence rich in them is a protein.
const PROTEIN_ONLY = new Set('EFILPQJOZX'.split('').map((c) => c.charCodeAt(0)));
const PROTEIN_SHARE = 0.1;

const NL = 10, GT = 62;
const IGNORED = 0, HEADER = 1, HEADER_REST = 2, SEQUENCE = 3;

// The bases the programs take from bytes (the start of a file): {headers, bases, protein}, the
// number of header lines, of bases, and of bases that only a protein has.
export function programBases(bytes) {
  const mark = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf ? 3 : 0;
  let used = mark;         // characters of the piece under way, the mark counted in the first
  let started = false;     // a piece is under way
  let atLineStart = true;  // the next piece begins a line
  let kind = IGNORED, inSequence = false, ended = false;
  let headers = 0, bases = 0, protein = 0;
  for (let i = mark; i < bytes.length; i++) {
    const c = bytes[i];
    if (!started) {
      if (atLineStart && c === GT) { kind = HEADER; inSequence = true; headers++; }
      else if (!atLineStart && (kind === HEADER || kind === HEADER_REST)) kind = HEADER_REST;
      else kind = inSequence ? SEQUENCE : IGNORED;
      started = true;
      ended = false;
    }
    used++;
    if (kind === SEQUENCE && !ended) {
      if (c === 0) ended = true;
      else {
        const u = c >= 97 && c <= 122 ? c - 32 : c;
        if (u >= 65 && u <= 90) {
          bases++;
          if (PROTEIN_ONLY.has(u)) protein++;
        }
      }
    }
    if (c === NL) { started = false; used = 0; atLineStart = true; }
    else if (used === PIECE_CHARS) { started = false; used = 0; atLineStart = false; }
  }
  return { headers, bases, protein };
}

const startsWith = (bytes, magic) => magic.every((b, i) => bytes[i] === b);

// {kind: 'csv' | 'fasta'} or {failure: {kind, message}}.
export async function classifyFile(file) {
  const refuse = (f) => ({ failure: f });
  if (file.size === 0) return refuse(failure('empty', 'the file is empty'));
  const whole = file.size <= SNIFF_BYTES;
  const head = new Uint8Array(await file.slice(0, Math.min(file.size, SNIFF_BYTES)).arrayBuffer());
  const packed = compressionOf(head);
  if (packed) return refuse(compressedFailure(packed.format, file.name));
  const start = head[0] === 0xef && head[1] === 0xbb && head[2] === 0xbf ? 3 : 0;
  let end = head.indexOf(NL, start);
  if (end < 0) end = head.length;
  if (headerKind(head.subarray(start, head[end - 1] === 13 ? end - 1 : end))) return { kind: 'csv' };
  const { headers, bases, protein } = programBases(head);
  // A file named .csv that no program would read a base from is a CSV: its reader says what is wrong.
  if (/\.csv$/i.test(file.name || '') && bases === 0) return { kind: 'csv' };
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
