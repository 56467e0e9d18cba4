// The field's parsers, by path into viewer/node_modules: the same path resolves in node (the
// tests) and on the served site, in a worker as on the page, where an import map does not reach.
export { parseStringSync as parseGffText } from '../../../node_modules/@gmod/gff/esm/index.js';
export { default as BedParser } from '../../../node_modules/@gmod/bed/esm/index.js';
