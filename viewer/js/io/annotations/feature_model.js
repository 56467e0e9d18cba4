// The one shape every annotation decoder returns, whatever the file's format.
//
// A feature: { seqid, type, typeClass, strand, parts, start, end, gene, locusTag, product, id,
// line }. parts are [start, end) pairs, 0-based and half-open, sorted by start; start and end span
// them all. strand is 1, -1 or 0 (unknown). gene, locusTag, product and id are strings or ''.
// line is the 1-based line of the file where the feature begins.

// The classes the page colours by, in the order a legend lists them.
export const TYPE_CLASSES = ['CDS', 'tRNA', 'rRNA', 'ncRNA', 'repeat', 'other'];

const kNcRna = new Set([
  'ncRNA', 'tmRNA', 'misc_RNA', 'snRNA', 'snoRNA', 'scRNA', 'lnc_RNA', 'lncRNA', 'antisense_RNA',
  'RNase_P_RNA', 'RNase_MRP_RNA', 'SRP_RNA', 'miRNA', 'piRNA', 'siRNA', 'guide_RNA', 'telomerase_RNA',
  'vault_RNA', 'Y_RNA', 'sRNA',
]);

// The class of a feature type as GFF3 (Sequence Ontology) or GenBank names it.
export function classOfType(type) {
  if (type === 'CDS') return 'CDS';
  if (type === 'tRNA') return 'tRNA';
  if (type === 'rRNA') return 'rRNA';
  if (kNcRna.has(type)) return 'ncRNA';
  if (/repeat|^mobile_(genetic_)?element$|^transposable_element$/i.test(type)) return 'repeat';
  return 'other';
}

const kStrands = { '+': 1, '-': -1, '.': 0, '?': 0 };

// 1, -1 or 0 from a GFF3 or BED strand column; undefined when it is none of + - . ?
export function strandOf(text) {
  return kStrands[text];
}

// A feature from its fields; parts need not be sorted.
export function makeFeature({ seqid, type, strand = 0, parts, gene = '', locusTag = '',
  product = '', id = '', line = 0 }) {
  const sorted = parts.slice().sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  let start = Infinity;
  let end = -Infinity;
  for (const [s, e] of sorted) {
    if (s < start) start = s;
    if (e > end) end = e;
  }
  return { seqid, type, typeClass: classOfType(type), strand, parts: sorted, start, end,
    gene, locusTag, product, id, line };
}

// { CDS: n, tRNA: n, … } over TYPE_CLASSES, zeros included.
export function countByClass(features) {
  const counts = Object.fromEntries(TYPE_CLASSES.map((c) => [c, 0]));
  for (const f of features) counts[f.typeClass] += 1;
  return counts;
}

// A refusal: thrown inside a decoder, turned into { ok: false, message } at its edge.
export class AnnotationError extends Error {
  constructor(line, what) {
    super(what);
    this.line = line;
  }
}

// Runs decode(text) and gives its result with ok: true, or { ok: false, message, line } naming
// the file and the line; a decoder's half-built state never escapes.
export function decodeWhole(fileName, decode, text) {
  try {
    return { ok: true, ...decode(text) };
  } catch (e) {
    if (!(e instanceof AnnotationError)) throw e;
    const where = e.line > 0 ? `line ${e.line}: ` : '';
    return { ok: false, line: e.line, message: `${fileName}: ${where}${e.message}` };
  }
}

// Splits text into lines, a final newline making no empty last line; CR LF is taken as LF.
export function linesOf(text) {
  const lines = text.split(/\r?\n/);
  if (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  return lines;
}

// A non-negative integer from a column's text, or NaN.
export function integerOf(text) {
  return /^[0-9]+$/.test(text) ? Number(text) : NaN;
}

// For messages: text shown in quotes, cut when long.
export function quoted(text) {
  return `'${text.length > 40 ? `${text.slice(0, 40)}…` : text}'`;
}
