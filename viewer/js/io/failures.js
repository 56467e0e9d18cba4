// Failures as the workers classify them, once, where they happen: {kind, message}, the message
// being the text the page shows after "NAME: ".
//   kind: 'compressed', 'broken_gzip', 'protein', 'empty', 'no_bases', 'not_fasta', 'too_large', 'too_many', 'read',
//         'module', 'state', 'csv', 'nothing', 'cancelled'

import { COMPRESSIONS, refusedCompression } from './compression.js';

export function failure(kind, message) {
  return { kind, message };
}

// The text of something thrown, without an "Error: " prefix.
export function thrownText(err) {
  return String((err && err.message) || err).replace(/^Error: /, '');
}

// The failure a rejected request or a thrown error carries, else one of kind with its text.
export function failureOf(err, kind = 'module') {
  return (err && err.failure) || failure(kind, thrownText(err));
}


// The format a loader's "is compressed (FORMAT)" line names, or null.
export function compressedFormatIn(stderr) {
  const m = /is compressed \(([^)]+)\)/.exec(stderr || '');
  return m ? m[1] : null;
}

// A file the loaders or the checks found compressed. The formats the page never opens get
// compression.js's refusal; a gzip found here is inside another (the page opens one layer).
export function compressedFailure(format, name) {
  const entry = COMPRESSIONS.find((c) => c.format === format);
  if (entry && !entry.opened) return refusedCompression(entry, name);
  const tool = entry ? entry.tool : 'the matching tool';
  return failure('compressed', `the file is ${format}-compressed inside its compression; decompress it first (${tool} ${name || 'FILE'}) and open the result`);
}

export function noBasesFailure() {
  return failure('no_bases', 'the FASTA file has no bases after its header');
}
