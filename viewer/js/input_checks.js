// What a dropped or chosen file is, from its first bytes: a CSV the viewer draws, a FASTA genome,
// or something to refuse with a message the user can act on.
import { SPIRAL_HEADER, FRAMES_HEADER } from './csv.js';

const SNIFF_BYTES = 1 << 20;

const COMPRESSED = [
  ['gzip', [0x1f, 0x8b], 'gunzip'],
  ['bzip2', [0x42, 0x5a, 0x68], 'bunzip2'],
  ['xz', [0xfd, 0x37, 0x7a, 0x58, 0x5a, 0x00], 'unxz'],
  ['zstd', [0x28, 0xb5, 0x2f, 0xfd], 'unzstd'],
  ['zip', [0x50, 0x4b, 0x03, 0x04], 'unzip'],
];

// Letters that name an amino acid but no nucleotide (IUPAC): a sequence rich in them is a protein.
const PROTEIN_ONLY = new Set('EFILPQJOZX'.split('').map((c) => c.charCodeAt(0)));
const PROTEIN_SHARE = 0.1;

// {kind: 'csv' | 'fasta'} or {error: message}.
export async function classifyFile(file) {
  if (file.size === 0) return { error: 'the file is empty' };
  const head = new Uint8Array(await file.slice(0, Math.min(file.size, SNIFF_BYTES)).arrayBuffer());
  for (const [name, magic, tool] of COMPRESSED) {
    if (magic.every((b, i) => head[i] === b)) {
      return { error: `the file is ${name}-compressed; decompress it first (${tool} ${file.name || 'FILE'}) and open the result` };
    }
  }
  let start = head[0] === 0xef && head[1] === 0xbb && head[2] === 0xbf ? 3 : 0;
  let end = head.indexOf(10, start);
  if (end < 0) end = head.length;
  const first = new TextDecoder('latin1').decode(head.subarray(start, Math.min(end, start + 200))).replace(/\r$/, '');
  if (first === SPIRAL_HEADER || first === FRAMES_HEADER) return { kind: 'csv' };
  if (/\.csv$/i.test(file.name || '') && first[0] !== '>') return { kind: 'csv' };
  if (first[0] !== '>') {
    return { error: 'not a FASTA file (its first line is no ">" header) and not a helixgen or velkor_host CSV' };
  }
  // Sequence letters of the sniffed part, header lines skipped.
  let letters = 0, protein = 0, inHeader = false;
  for (let i = start; i < head.length; i++) {
    const c = head[i];
    if (c === 10) { inHeader = false; continue; }
    if (inHeader) continue;
    if (c === 62 && (i === start || head[i - 1] === 10)) { inHeader = true; continue; }
    const u = c >= 97 && c <= 122 ? c - 32 : c;
    if (u >= 65 && u <= 90) {
      letters++;
      if (PROTEIN_ONLY.has(u)) protein++;
    }
  }
  if (letters === 0 && file.size <= SNIFF_BYTES) return { error: 'the FASTA file has no bases after its header' };
  if (letters > 0 && protein / letters > PROTEIN_SHARE) {
    return { error: `this looks like a protein FASTA (${Math.round(100 * protein / letters)}% of its letters are amino acids only, such as E, F, I, L, P, Q); the engine reads DNA` };
  }
  return { kind: 'fasta' };
}
