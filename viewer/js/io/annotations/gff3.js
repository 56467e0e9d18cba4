// GFF3 (with or without a ##FASTA section) through @gmod/gff, the parser a major genome browser
// keeps. Its columns are 1-based and inclusive: a line's start s and end e become the part
// [s - 1, e). The library merges the lines that share an ID into one feature and hangs children
// under their Parent; lines with no ID of their own (a transcript's exons, Ensembl's CDS lines) are
// taken together, one feature per parent and type.
import { parseGffText } from './libraries.js';
import { AnnotationError, decodeWhole, integerOf, linesOf, makeFeature, quoted, strandOf } from './feature_model.js';

const kColumns = ['seqid', 'source', 'type', 'start', 'end', 'score', 'strand', 'phase', 'attributes'];

// { ok: true, format: 'gff3', features, sequences: [{ name, sequence }], regions: [{ name,
// length }] } or { ok: false, message, line }. sequences are the ##FASTA section's records.
export function parseGff3(text, fileName = 'GFF3 file') {
  return decodeWhole(fileName, decodeGff3, text);
}

function decodeGff3(text) {
  const lineOf = checkLines(text);
  const items = parseGffText(text, {
    parseSequences: true,
    parseDirectives: true,
    errorCallback: (message) => {
      const m = /^(\d+): (?:GFF3 parse error\. )?(.*)$/s.exec(message);
      throw new AnnotationError(m ? Number(m[1]) : 0, m ? m[2] : message);
    },
  });
  const features = [];
  const sequences = [];
  const regions = [];
  const seen = new Set();
  for (const item of items) {
    if (Array.isArray(item)) {
      takeFeature(item, {}, features, seen);
    } else if ('sequence' in item) {
      sequences.push({ name: item.id, sequence: item.sequence });
    } else if (item.directive === 'sequence-region' && item.seq_id) {
      regions.push({ name: item.seq_id, length: Number(item.end) - Number(item.start) + 1 });
    }
  }
  for (const f of features) f.line = lineOf.get(`${f.seqid}\t${f.type}\t${f.start}`) || 0;
  return { format: 'gff3', features, sequences, regions };
}

// Refuses the first feature line whose columns cannot be read, before any is used. Gives the line
// each feature begins on, by the seqid, type and 0-based start of its first line.
function checkLines(text) {
  const lines = linesOf(text);
  const lineOf = new Map();
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (line.startsWith('##FASTA') || line.startsWith('>')) break;
    if (line === '' || line.startsWith('#') || /^\s*$/.test(line)) continue;
    const cols = line.split('\t');
    const n = i + 1;
    if (cols.length !== 9) {
      throw new AnnotationError(n, `has ${cols.length} tab-separated column${cols.length === 1 ? '' : 's'}; a GFF3 feature line has 9`);
    }
    for (const c of [3, 4]) {
      if (Number.isNaN(integerOf(cols[c]))) {
        throw new AnnotationError(n, `column ${c + 1} (${kColumns[c]}) is not a number: ${quoted(cols[c])}`);
      }
    }
    const start = Number(cols[3]);
    const end = Number(cols[4]);
    if (start < 1) throw new AnnotationError(n, `column 4 (start) is ${start}; GFF3 counts from 1`);
    if (end < start) throw new AnnotationError(n, `column 5 (end) ${end} is before column 4 (start) ${start}`);
    if (strandOf(cols[6]) === undefined) {
      throw new AnnotationError(n, `column 7 (strand) is not +, -, . or ?: ${quoted(cols[6])}`);
    }
    if (cols[0] === '' || cols[0] === '.') throw new AnnotationError(n, 'column 1 (seqid) is empty');
    if (cols[2] === '' || cols[2] === '.') throw new AnnotationError(n, 'column 3 (type) is empty');
    const key = `${cols[0]}\t${cols[2]}\t${start - 1}`;
    if (!lineOf.has(key)) lineOf.set(key, n);
  }
  return lineOf;
}

const first = (attributes, key) => (attributes && attributes[key] ? attributes[key][0] : '');

// One feature from the lines that share an ID, then its children: those with an ID of their own
// each in turn, those without taken together per type. inherited holds the names a child without
// its own takes from its parents.
function takeFeature(lines, inherited, out, seen) {
  if (seen.has(lines)) return; // a child of several parents is one feature
  seen.add(lines);
  const a = lines[0].attributes;
  const names = {
    gene: first(a, 'gene') || inherited.gene || first(a, 'Name'),
    locusTag: first(a, 'locus_tag') || inherited.locusTag || '',
    product: first(a, 'product') || inherited.product || '',
  };
  out.push(featureOf(lines, names, first(a, 'ID')));
  const groups = new Map();
  for (const line of lines) {
    for (const child of line.child_features) {
      if (first(child[0].attributes, 'ID')) {
        takeFeature(child, names, out, seen);
      } else if (!seen.has(child)) {
        seen.add(child);
        const key = child[0].type;
        if (!groups.has(key)) groups.set(key, []);
        groups.get(key).push(...child);
      }
    }
  }
  for (const group of groups.values()) {
    const g = group[0].attributes;
    out.push(featureOf(group, {
      gene: first(g, 'gene') || names.gene,
      locusTag: first(g, 'locus_tag') || names.locusTag,
      product: first(g, 'product') || names.product,
    }, ''));
  }
}

function featureOf(lines, names, id) {
  const l = lines[0];
  return makeFeature({
    seqid: l.seq_id,
    type: l.type,
    strand: strandOf(l.strand ?? '.'),
    parts: lines.map((x) => [x.start - 1, x.end]),
    id,
    ...names,
  });
}
