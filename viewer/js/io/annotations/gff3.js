// GFF3, with or without a ##FASTA section, through gff-nostream. Its columns are 1-based and
// inclusive: a line's start s and end e become the part [s - 1, e). The library merges the lines
// that share an ID into one feature and hangs children under their Parent; lines with no ID of
// their own (a transcript's exons, Ensembl's CDS lines) are taken together, one feature per parent
// and type. The lines are checked here first, since the library takes what it cannot read.
import { parseGffRecords } from './libraries.js';
import { AnnotationError, decodeWhole, integerOf, makeFeature, quoted, strandOf } from './feature_model.js';

const kColumns = ['seqid', 'source', 'type', 'start', 'end', 'score', 'strand', 'phase', 'attributes'];

// { ok: true, format: 'gff3', features, sequences: [{ name, sequence }], fastaText, regions:
// [{ name, length }] } or { ok: false, message, line }. sequences are the ##FASTA section's
// records and fastaText that section as it stands ('' without one); regions are the
// ##sequence-region lines.
export function parseGff3(text, fileName = 'GFF3 file') {
  return decodeWhole(fileName, decodeGff3, text);
}

function decodeGff3(text) {
  const { records, regions, fastaAt } = checkLines(text);
  const features = [];
  const seen = new Set();
  for (const item of parseGffRecords(records)) takeFeature(item, {}, features, seen);
  const fastaText = fastaAt < 0 ? '' : text.slice(fastaAt);
  return { format: 'gff3', features, sequences: fastaRecords(fastaText), fastaText, regions };
}

// Refuses the first feature line whose columns cannot be read, and a Parent that names no ID,
// before any is used. Gives the feature lines as the library takes them (lineHash: the line's
// number), the sequence regions, and where the FASTA section begins (-1: none).
function checkLines(text) {
  const records = [];
  const regions = [];
  const ids = new Map();
  const parents = [];
  let fastaAt = -1;
  let at = 0;
  for (let n = 1; at < text.length; n++) {
    let next = text.indexOf('\n', at);
    if (next < 0) next = text.length;
    const line = text.slice(at, next > at && text[next - 1] === '\r' ? next - 1 : next);
    const lineStart = at;
    at = next + 1;
    if (line.startsWith('##FASTA')) {
      fastaAt = at;
      break;
    }
    if (line[0] === '>') {
      fastaAt = lineStart;
      break;
    }
    if (line.startsWith('##sequence-region')) {
      const m = /^##sequence-region\s+(\S+)\s+(\d+)\s+(\d+)/.exec(line);
      if (m) regions.push({ name: m[1], length: Number(m[3]) - Number(m[2]) + 1 });
      continue;
    }
    if (line === '' || line[0] === '#' || /^\s*$/.test(line)) continue;
    checkColumns(line.split('\t'), n, ids, parents);
    records.push({ line, lineHash: n, start: 0, end: 0, hasEscapes: line.includes('%') });
  }
  for (const { id, n } of parents) {
    if (!ids.has(id)) throw new AnnotationError(n, `Parent=${id} names no feature in this file`);
  }
  return { records, regions, fastaAt };
}

function checkColumns(cols, n, ids, parents) {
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
  const id = /(?:^|;)\s*ID=([^;]*)/.exec(cols[8]);
  if (id) {
    const key = id[1].trim();
    const seen = ids.get(key);
    if (!seen) {
      ids.set(key, { seqid: cols[0], type: cols[2], n });
    } else if (seen.seqid !== cols[0] || seen.type !== cols[2]) {
      // The lines of one feature share its sequence and its type.
      throw new AnnotationError(n, `ID=${key} is of type ${cols[2]} on ${cols[0]} here, of type ${seen.type} on ${seen.seqid} on line ${seen.n}`);
    }
  }
  const parent = /(?:^|;)\s*Parent=([^;]*)/.exec(cols[8]);
  if (parent) for (const p of parent[1].split(',')) parents.push({ id: p.trim(), n });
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
    line: Math.min(...lines.map((x) => Number(x.attributes._lineHash[0]))),
    ...names,
  });
}

// The FASTA section's records: name (the header's first word) and bases, white space taken out.
function fastaRecords(fastaText) {
  const out = [];
  for (const chunk of fastaText.split(/^>/m)) {
    const newline = chunk.indexOf('\n');
    if (newline < 0 && chunk.trim() === '') continue;
    const header = newline < 0 ? chunk : chunk.slice(0, newline);
    const name = header.trim().split(/\s/)[0];
    if (name === '') continue;
    out.push({ name, sequence: newline < 0 ? '' : chunk.slice(newline + 1).replace(/\s+/g, '') });
  }
  return out;
}
