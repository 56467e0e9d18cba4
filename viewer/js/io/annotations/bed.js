// BED, 3 to 12 columns, through @gmod/bed, the parser a major genome browser keeps. Its columns
// are 0-based and half-open already: chromStart and chromEnd are a part as they stand. With 12
// columns the blocks (exons) are the parts: chromStart + blockStarts[k], blockSizes[k] long.
import { BedParser } from './libraries.js';
import { AnnotationError, decodeWhole, integerOf, linesOf, makeFeature, quoted, strandOf } from './feature_model.js';

const kNames = ['chrom', 'chromStart', 'chromEnd', 'name', 'score', 'strand', 'thickStart',
  'thickEnd', 'itemRgb', 'blockCount', 'blockSizes', 'blockStarts'];

// { ok: true, format: 'bed', features, sequences: [] } or { ok: false, message, line }. A BED line
// has no type: its features are of type 'region' (class other); its name is the gene name.
export function parseBed(text, fileName = 'BED file') {
  return decodeWhole(fileName, decodeBed, text);
}

function decodeBed(text) {
  const parser = new BedParser({ type: 'defaultBedSchema' }) // BED12's columns, as many as a line has;
  const lines = linesOf(text);
  const features = [];
  let width = 0;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (/^\s*$/.test(line) || line[0] === '#' || /^(track|browser)(\s|$)/.test(line)) continue;
    const cols = line.split('\t');
    const n = i + 1;
    checkColumns(cols, n);
    if (width === 0) width = cols.length;
    if (cols.length !== width) {
      throw new AnnotationError(n, `has ${cols.length} columns where the lines before have ${width}`);
    }
    const bed = parser.parseLine(cols);
    features.push(makeFeature({
      seqid: bed.chrom,
      type: 'region',
      strand: bed.strand,
      parts: partsOf(bed, cols.length, n),
      gene: bed.name || '',
      line: n,
    }));
  }
  return { format: 'bed', features, sequences: [] };
}

function checkColumns(cols, n) {
  if (cols.length < 3 || cols.length > 12) {
    throw new AnnotationError(n, `has ${cols.length} tab-separated column${cols.length === 1 ? '' : 's'}; a BED line has 3 to 12`);
  }
  if (cols[0] === '') throw new AnnotationError(n, 'column 1 (chrom) is empty');
  for (const c of [1, 2, 6, 7, 9]) {
    if (c < cols.length && Number.isNaN(integerOf(cols[c]))) {
      throw new AnnotationError(n, `column ${c + 1} (${kNames[c]}) is not a number: ${quoted(cols[c])}`);
    }
  }
  if (Number(cols[2]) < Number(cols[1])) {
    throw new AnnotationError(n, `column 3 (chromEnd) ${cols[2]} is before column 2 (chromStart) ${cols[1]}`);
  }
  if (cols.length > 5 && strandOf(cols[5]) === undefined) {
    throw new AnnotationError(n, `column 6 (strand) is not +, - or .: ${quoted(cols[5])}`);
  }
}

// The blocks as parts, each inside [chromStart, chromEnd); one part without blocks.
function partsOf(bed, width, n) {
  if (width < 12) return [[bed.chromStart, bed.chromEnd]];
  const count = Number(bed.blockCount);
  const sizes = bed.blockSizes || [];
  const starts = bed.blockStarts || [];
  if (sizes.length !== count || starts.length !== count || count < 1 ||
      [...sizes, ...starts].some((x) => !Number.isInteger(x) || x < 0)) {
    throw new AnnotationError(n, `columns 11 and 12 (blockSizes, blockStarts) do not hold ${count} whole numbers each`);
  }
  const parts = [];
  for (let k = 0; k < count; k++) {
    const s = bed.chromStart + starts[k];
    const e = s + sizes[k];
    if (e > bed.chromEnd) throw new AnnotationError(n, `block ${k + 1} ends at ${e}, past column 3 (chromEnd) ${bed.chromEnd}`);
    parts.push([s, e]);
  }
  return parts;
}
