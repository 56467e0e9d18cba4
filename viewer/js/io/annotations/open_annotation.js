// An annotation file's format from its name, or failing that from its first lines, and its decoder.
import { parseBed } from './bed.js';
import { parseGenbank } from './genbank.js';
import { parseGff3 } from './gff3.js';

const kByExtension = [
  [/\.(gff3?|gff3?\.txt)$/i, 'gff3'],
  [/\.(gb|gbk|gbff|genbank|gbf)$/i, 'genbank'],
  [/\.bed$/i, 'bed'],
];

const kDecoders = { gff3: parseGff3, genbank: parseGenbank, bed: parseBed };

// 'gff3', 'genbank', 'bed' or null. name may still carry .gz or .bgz: that is looked past.
export function annotationFormatOf(name, text) {
  const bare = name.replace(/\.(gz|bgz)$/i, '');
  for (const [pattern, format] of kByExtension) if (pattern.test(bare)) return format;
  const head = text.slice(0, 4096);
  if (/^##gff-version\s+3/m.test(head)) return 'gff3';
  if (/^LOCUS\s/m.test(head)) return 'genbank';
  const line = head.split(/\r?\n/).find((l) => l !== '' && !/^(#|track|browser)/.test(l));
  if (line && /^\S+\t\d+\t\d+(\t|$)/.test(line)) return 'bed';
  return null;
}

// The decoder's result for text (see parseGff3, parseGenbank, parseBed), or { ok: false, message }
// when the format cannot be told.
export function parseAnnotation(name, text) {
  const format = annotationFormatOf(name, text);
  if (!format) {
    return { ok: false, line: 0, message: `${name}: not GFF3, GenBank or BED (by its name or its first lines)` };
  }
  return kDecoders[format](text, name);
}

// The records an annotation carries its own sequence for, as matchFeatures takes them: [{ name,
// length }], [] when it carries none (then the page needs the genome beside it).
export function carriedRecords(result) {
  return result.sequences.map((s) => ({ name: s.name, length: s.sequence.length }));
}

// FASTA text of the sequences an annotation carries, 80 bases a line, for the genome reader.
export function fastaTextOf(sequences) {
  const out = [];
  for (const { name, sequence } of sequences) {
    out.push(`>${name}\n`);
    for (let i = 0; i < sequence.length; i += 80) out.push(sequence.slice(i, i + 80), '\n');
  }
  return out.join('');
}
