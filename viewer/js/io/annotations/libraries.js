// The field's parsers, by path into viewer/node_modules: the same path resolves in node (the
// tests) and on the served site, in a worker as on the page, where an import map does not reach.
// gff-nostream is the GFF3 reader of JBrowse 2's GFF3 plugin; @gmod/bed its BED reader. Both
// publish real ES modules with no dependencies.
export { parseRecords as parseGffRecords } from '../../../node_modules/gff-nostream/esm/index.js';
export { default as BedParser } from '../../../node_modules/@gmod/bed/esm/index.js';
