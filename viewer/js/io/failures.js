// Failures as the workers classify them, once, where they happen: {kind, message}, the message
// being the text the page shows after "NAME: ".
//   kind: 'compressed', 'protein', 'empty', 'no_bases', 'not_fasta', 'too_large', 'too_many', 'read',
//         'module', 'state', 'csv', 'nothing', 'cancelled'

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

// The compressed formats a genome is commonly shipped in, and the tool that undoes each.
const TOOLS = { gzip: 'gunzip', bzip2: 'bunzip2', xz: 'unxz', zstd: 'unzstd', zip: 'unzip' };

// The format a loader's "is compressed (FORMAT)" line names, or null.
export function compressedFormatIn(stderr) {
  const m = /is compressed \(([^)]+)\)/.exec(stderr || '');
  return m ? m[1] : null;
}

export function compressedFailure(format, name) {
  const tool = TOOLS[format] || 'the matching tool';
  return failure('compressed', `the file is ${format}-compressed; decompress it first (${tool} ${name || 'FILE'}) and open the result`);
}

export function noBasesFailure() {
  return failure('no_bases', 'the FASTA file has no bases after its header');
}
