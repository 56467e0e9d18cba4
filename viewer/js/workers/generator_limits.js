// How much the page's helixgen holds, as measured in Chromium on its own module, and the messages
// that name a limit when a file or a count is beyond it.
//
// The largest block: a fresh module's malloc hands out at most 2,147,479,500 bytes at once (found
// by halving); its allocator takes no more than 2 GiB from the memory in one piece, less its own
// bookkeeping. Smaller blocks together fill the module's 4 GiB.
import { failure } from '../io/failures.js';
import { fmt } from '../io/numbers.js';

export const LARGEST_BLOCK = 2_147_479_500;  // bytes

// The file: the loader keeps the genome in a buffer that doubles from 1 MiB as it reads. A file of
// at most 1 GiB ends in a buffer of at most 1 GiB; a larger one full of bases needs a 2 GiB
// buffer, beyond the largest block (and beside the 1 GiB one it grows from, beyond the memory).
export const GENERATOR_FILE_LIMIT = 2 ** 30;  // bytes

// The points per strand: helixgen's statistics read strand 1 of the whole run as one array of
// 48-byte points, so it takes one block.
export const POINT_BYTES = 48;
export const SPIRAL_POINT_LIMIT = Math.floor(LARGEST_BLOCK / POINT_BYTES);  // 44,739,156

export function tooLargeFailure(size) {
  const gb = (size / 1e9).toFixed(2);
  return failure('too_large',
    `the file is ${gb} GB; the page's helixgen reads FASTA files of at most ` +
    `${fmt(GENERATOR_FILE_LIMIT)} bytes (1 GiB), as its genome's buffer, which ` +
    'doubles while it reads, cannot grow to 2 GiB in WebAssembly; run helixgen itself on this file ' +
    '(the engine tab reads it)');
}

export function tooManyPointsFailure(count) {
  return failure('too_many',
    `${fmt(count)} points per strand are more than the page's helixgen makes: at most ` +
    `${fmt(SPIRAL_POINT_LIMIT)}, as its statistics hold strand 1's points in one block of ` +
    `at most ${fmt(LARGEST_BLOCK)} bytes; ask for fewer, or run helixgen itself for this many`);
}
