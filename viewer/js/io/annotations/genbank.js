// GenBank flat files: one or many records (LOCUS … //), each with its features and its ORIGIN
// sequence. Written here: the npm parsers for GenBank either read a location as its first and last
// number (so join, order and partial ends are lost) and take malformed lines without a word, or
// come as CommonJS bundles of a dozen packages that the page cannot load without a bundler.
import { AnnotationError, decodeWhole, linesOf, makeFeature, quoted } from './feature_model.js';
import { parseLocation } from './genbank_location.js';

const kKept = new Set(['gene', 'locus_tag', 'product']);

// { ok: true, format: 'genbank', features, sequences: [{ name, sequence }], records: [{ name,
// length, accession, version, circular }], foldedGenes, remoteParts } or { ok: false, message,
// line }. A record's features name it by its LOCUS name. The source feature (the record itself) is
// not a feature here; a gene feature whose product (CDS, tRNA, …) carries its locus_tag is folded
// into it (foldedGenes counts them); parts on other entries are left out (remoteParts).
export function parseGenbank(text, fileName = 'GenBank file') {
  return decodeWhole(fileName, decodeGenbank, text);
}

function decodeGenbank(text) {
  const lines = linesOf(text);
  const out = { format: 'genbank', features: [], sequences: [], records: [], foldedGenes: 0, remoteParts: 0 };
  let i = 0;
  while (i < lines.length && !lines[i].startsWith('LOCUS')) i += 1; // a release's header
  if (i >= lines.length) throw new AnnotationError(0, 'holds no LOCUS line: it is not a GenBank file');
  while (i < lines.length) {
    if (lines[i].trim() === '') {
      i += 1;
    } else if (lines[i].startsWith('LOCUS')) {
      i = readRecord(lines, i, out);
    } else {
      throw new AnnotationError(i + 1, `a record begins with LOCUS, not ${quoted(lines[i])}`);
    }
  }
  return out;
}

// Reads the record whose LOCUS line is lines[i]; gives the index after its // line.
function readRecord(lines, i, out) {
  const locusLine = i + 1;
  const m = /^LOCUS\s+(\S+)\s+(\d+)\s+(bp|aa|rc)\b/.exec(lines[i]);
  if (!m) throw new AnnotationError(locusLine, `the LOCUS line names no sequence and length in bp: ${quoted(lines[i])}`);
  // rc: a master record, which counts records and holds no bases
  const record = { name: m[1], length: m[3] === 'rc' ? 0 : Number(m[2]), accession: '', version: '', circular: /\scircular\s/.test(lines[i]) };
  const features = [];
  const bases = [];
  let section = 'LOCUS';
  for (i += 1; i < lines.length; i++) {
    const line = lines[i];
    if (line.startsWith('//')) break;
    if (/^[A-Z]/.test(line)) {
      section = /^\S+/.exec(line)[0];
      if (section === 'LOCUS') throw new AnnotationError(i + 1, `record ${record.name} has no closing '//' line before the next LOCUS`);
      if (section === 'ACCESSION') record.accession = line.split(/\s+/)[1] || '';
      if (section === 'VERSION') record.version = line.split(/\s+/)[1] || '';
      continue;
    }
    if (section === 'FEATURES' && line.trim() !== '') {
      i = readFeature(lines, i, record, features, out) - 1;
    } else if (section === 'ORIGIN' && line.trim() !== '') {
      const seq = line.replace(/[\s\d]+/g, '');
      if (!/^[A-Za-z*-]*$/.test(seq)) throw new AnnotationError(i + 1, `ORIGIN line holds characters that are not bases: ${quoted(line.trim())}`);
      bases.push(seq);
    }
  }
  if (i >= lines.length) {
    throw new AnnotationError(lines.length, `record ${record.name} has no closing '//' line: the file may be cut short`);
  }
  const sequence = bases.join('');
  if (sequence.length > 0 && sequence.length !== record.length) {
    throw new AnnotationError(locusLine, `record ${record.name}: ORIGIN holds ${sequence.length} bases, its LOCUS line says ${record.length}`);
  }
  out.records.push(record);
  if (sequence.length > 0) out.sequences.push({ name: record.name, sequence });
  for (const f of foldGenes(features, out)) out.features.push(f);
  return i + 1;
}

// Reads the feature whose key line is lines[i] (5 spaces, key, location from column 22), its
// location's continuation lines and its qualifiers; gives the index of the line after it.
function readFeature(lines, i, record, features, out) {
  const start = i + 1;
  const key = /^ {5}(\S+)(?:\s+(\S.*))?$/.exec(lines[i]);
  if (!key) {
    throw new AnnotationError(start, `in FEATURES, a line neither begins a feature (5 spaces, a key) nor continues one (21 spaces): ${quoted(lines[i])}`);
  }
  if (!key[2]) throw new AnnotationError(start, `feature ${key[1]} has no location`);
  let location = key[2].trim();
  i += 1;
  while (i < lines.length && /^ {21}[^/]/.test(lines[i])) {
    location += lines[i].trim();
    i += 1;
  }
  const qualifiers = {};
  while (i < lines.length && /^ {21}\//.test(lines[i])) {
    i = readQualifier(lines, i, qualifiers);
  }
  const parsed = parseLocation(location, record.circular ? record.length : 0);
  if (!parsed) throw new AnnotationError(start, `feature ${key[1]}: not a location: ${quoted(location)}`);
  out.remoteParts += parsed.remote;
  if (key[1] === 'source' || parsed.parts.length === 0) return i;
  features.push(makeFeature({
    seqid: record.name,
    type: key[1],
    strand: parsed.strand,
    parts: parsed.parts,
    gene: qualifiers.gene || '',
    locusTag: qualifiers.locus_tag || '',
    product: qualifiers.product || '',
    line: start,
  }));
  return i;
}

// /name, /name=value or /name="value" over as many lines as its quotes take ("" is a quote).
// Keeps only the names the feature model holds; gives the index after the qualifier.
function readQualifier(lines, i, qualifiers) {
  const start = i + 1;
  const m = /^\/([A-Za-z0-9_'*-]+)(?:=(.*))?$/.exec(lines[i].trim());
  if (!m) throw new AnnotationError(start, `a qualifier is /name or /name=value: ${quoted(lines[i].trim())}`);
  let value = m[2] ?? '';
  i += 1;
  if (value.startsWith('"')) {
    while (!closesQuote(value)) {
      if (i >= lines.length || !/^ {21}/.test(lines[i])) {
        throw new AnnotationError(start, `qualifier /${m[1]} opens a quote that is not closed`);
      }
      value += ` ${lines[i].trim()}`;
      i += 1;
    }
    value = value.slice(1, -1).replace(/""/g, '"');
  } else {
    while (i < lines.length && /^ {21}[^/]/.test(lines[i])) {
      value += ` ${lines[i].trim()}`;
      i += 1;
    }
  }
  if (kKept.has(m[1]) && !(m[1] in qualifiers)) qualifiers[m[1]] = value;
  return i;
}

// Whether a value that opens with a quote has closed it: an odd count of quotes in all.
function closesQuote(value) {
  let n = 0;
  for (let k = 0; k < value.length; k++) if (value[k] === '"') n += 1;
  return value.length > 1 && n % 2 === 0;
}

// A record's features with each gene feature folded into the products (CDS, RNAs) that share its
// locus_tag, or its name when it has no locus_tag; a gene with no product stays a feature.
function foldGenes(features, out) {
  const keyOf = (f) => (f.locusTag ? `t:${f.locusTag}` : f.gene ? `g:${f.gene}` : '');
  const genes = new Map();
  for (const f of features) if (f.type === 'gene' && keyOf(f)) genes.set(keyOf(f), f);
  const folded = new Set();
  for (const f of features) {
    if (f.type === 'gene') continue;
    const gene = genes.get(keyOf(f));
    if (!gene || f.start < gene.start || f.end > gene.end) continue;
    if (!f.gene) f.gene = gene.gene;
    if (!f.locusTag) f.locusTag = gene.locusTag;
    folded.add(gene);
  }
  out.foldedGenes += folded.size;
  return features.filter((f) => !folded.has(f));
}
