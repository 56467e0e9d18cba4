// The largest FASTA file the page's helixgen takes. Its loader keeps the genome in a buffer that
// doubles from 1 MiB, so a file below 2 GiB ends in a buffer of at most 2 GiB, which, with the one
// it grew from, still fits the module's 4 GiB of WebAssembly memory; a larger file could not.
import { failure } from './failures.js';
import { fmt } from './numbers.js';

export const GENERATOR_FILE_LIMIT = 2 ** 31 - 1;  // bytes

export function tooLargeFailure(size) {
  const gb = (size / 1e9).toFixed(2);
  return failure('too_large',
    `the file is ${gb} GB; the page's helixgen reads FASTA files of at most ` +
    `${fmt(GENERATOR_FILE_LIMIT)} bytes (2 GiB), what its 4 GiB of WebAssembly memory ` +
    'holds with the genome, so run helixgen itself on this file (the engine tab reads it)');
}
