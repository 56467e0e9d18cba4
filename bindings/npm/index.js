// The velkor genome engine in WebAssembly, for web pages and node. createEngine() instantiates
// the module; engine.init() loads a FASTA genome with the engine's own loader and analysis;
// engine.frame(start) hands out the two strands of one frame as 48-byte vertex records, laid out
// as vertex_layout.js describes.
import { hostEngine } from './host.js';
import { gunzipBytes } from './gunzip.js';
import { VERTEX_BYTES, VERTEX_FIELDS, VERTEX_WORDS } from './vertex_layout.js';

export * from './vertex_layout.js';

// A call the engine refused, or a genome name it cannot be given; the message is the engine's
// own error line, without its "Error: ", or says what is wrong with the name.
export class VelkorError extends Error {
  constructor(message) {
    super(message);
    this.name = 'VelkorError';
  }
}

const INT32_MIN = -(2 ** 31);
const INT32_MAX = 2 ** 31 - 1;
const GENOME_DIR = '/genome';  // the module's folder for the genome being loaded
const DEFAULT_NAME = 'genome.fasta';
const NAME_MAX = 255;  // bytes in one file name, as the module's file system and Linux allow
const ERROR_PREFIX = 'Error: ';

function inNode() {
  return typeof process === 'object' && process !== null && typeof process.versions === 'object'
    && typeof process.versions.node === 'string';
}

function int32(name, value) {
  if (!Number.isInteger(value)) throw new TypeError(`${name} must be an integer, not ${value}`);
  if (value < INT32_MIN || value > INT32_MAX) throw new RangeError(`${name} ${value} does not fit in 32 bits`);
  return value;
}

// What is wrong with name as the genome's file name, or null: it is one name in one folder.
function nameFault(name) {
  if (typeof name !== 'string') return `the genome's name must be a string, not ${typeof name}`;
  if (name === '') return 'the genome\'s name is empty';
  if (name.includes('\0')) return 'the genome\'s name holds a NUL character';
  if (name.includes('/')) return `the genome's name ${JSON.stringify(name)} holds a '/': give a file name, not a path`;
  if (name === '.' || name === '..') return `the genome's name ${JSON.stringify(name)} names a folder, not a file`;
  const bytes = new TextEncoder().encode(name).length;
  if (bytes > NAME_MAX) return `the genome's name is ${bytes} bytes long, more than the ${NAME_MAX} a file name may have`;
  return null;
}

// The genome's bytes and the name it gets in the module's file system (the engine's messages
// name it): the name given, else a File's own, else genome.fasta.
async function genomeSource(genome, name) {
  let bytes = null;
  if (genome instanceof Uint8Array) bytes = genome;
  else if (genome instanceof ArrayBuffer) bytes = new Uint8Array(genome);
  else if (ArrayBuffer.isView(genome)) bytes = new Uint8Array(genome.buffer, genome.byteOffset, genome.byteLength);
  else if (!genome || typeof genome.arrayBuffer !== 'function') {  // not a Blob or a File either
    throw new TypeError('init takes a Uint8Array, an ArrayBuffer or a Blob (File) of FASTA text');
  }
  const fileName = name !== undefined ? name : (genome && typeof genome.name === 'string' && genome.name) || DEFAULT_NAME;
  const fault = nameFault(fileName);
  if (fault) throw new VelkorError(fault);
  if (!bytes) bytes = new Uint8Array(await genome.arrayBuffer());
  return { bytes, fileName };
}

// createEngine(options) -> Promise of an engine with its own module instance (its own memory),
// so several engines may live side by side. options.wasmBinary gives the module's bytes (in node
// they are read from the package's velkor.wasm); options.locateFile is handed to the module, for
// pages that serve velkor.wasm from elsewhere.
export async function createEngine(options = {}) {
  const moduleOptions = {};
  if (options.locateFile) moduleOptions.locateFile = options.locateFile;
  if (options.wasmBinary) {
    moduleOptions.wasmBinary = options.wasmBinary;
  } else if (inNode()) {
    const { readFile } = await import('node:fs/promises');
    moduleOptions.wasmBinary = await readFile(new URL('./velkor.wasm', import.meta.url));
  }
  const host = await hostEngine(moduleOptions);
  const { FS } = host.module;
  FS.mkdir(GENOME_DIR);
  FS.chdir(GENOME_DIR);
  let report = null;

  return {
    // Loads a genome: a Uint8Array, an ArrayBuffer or a Blob (File) of FASTA text, plain or gzip
    // or bgzip (decompressed first; zstd, xz, bzip2 and a broken gzip are refused); name is the
    // file name the engine's messages give (a File's own name by default). Any genome loaded
    // before is released first, unless the genome or its name is refused before the engine is
    // reached. Resolves to the engine's report (its standard output); rejects with a
    // VelkorError carrying the engine's error line or what is wrong with the name.
    async init(genome, { name } = {}) {
      const source = await genomeSource(genome, name);
      const plain = await gunzipBytes(source.bytes, source.fileName);
      if (plain.failure) throw new VelkorError(plain.failure.message);
      const { bytes } = plain;
      // The engine's messages name the decompressed file, as a pipe from zcat would leave it.
      const fileName = plain.compressed ? source.fileName.replace(/\.(gz|bgz|gzip)$/i, '') || DEFAULT_NAME : source.fileName;
      try {
        FS.writeFile(fileName, bytes);
      } catch (error) {
        throw new VelkorError(`the genome could not be stored as ${JSON.stringify(fileName)} (${error.message || error})`);
      }
      report = null;
      let loaded;
      try {
        loaded = host.load(fileName);
      } finally {
        FS.unlink(fileName);  // the engine holds its own copy
      }
      if (!loaded.ok) {
        const errors = loaded.stderr.split('\n').filter((l) => l.trim())
          .map((l) => (l.startsWith(ERROR_PREFIX) ? l.slice(ERROR_PREFIX.length) : l));
        throw new VelkorError(errors.length ? errors.join('; ') : `init_engine could not load a genome from ${fileName}`);
      }
      report = loaded.stdout;
      return report;
    },

    // The engine's report of the genome loaded last (null before init and after a failed one).
    get report() { return report; },
    // Bases loaded; 0 before init and after close.
    get genomeLength() { return host.getters().genome_length; },
    // Records per strand in one frame, 100 to 599; 0 before the first init.
    get pointsPerFrame() { return host.getters().points_per_frame; },
    // Number of cells, 20 to 220; only cell 0 draws.
    get maxCells() { return host.getters().max_cells; },
    // Radius of the strands' core.
    get coreRadius() { return host.getters().core_radius; },

    // The frame of cell at genome position start: {count, strand1, strand2}, each strand a
    // Float32Array of count records of VERTEX_WORDS words over a buffer of its own (record j
    // begins at word j * VERTEX_WORDS; readVertex reads one record's fields). Throws a
    // VelkorError when no genome is loaded or the engine refuses (a cell other than 0, a
    // negative start, a last position past 2,147,483,647).
    frame(start, cell = 0) {
      int32('start', start);
      int32('cell', cell);
      if (!host.loaded) throw new VelkorError('no genome loaded: call init first');
      const result = host.fill(start, cell);
      if (result < 0) throw new VelkorError(`get_frame_data refused cell ${cell} at start ${start}`);
      const buffer = host.copyFrame(result);
      return {
        count: result,
        strand1: new Float32Array(buffer, 0, result * VERTEX_WORDS),
        strand2: new Float32Array(buffer, result * VERTEX_BYTES, result * VERTEX_WORDS),
      };
    },

    // Releases the genome; safe to call again. init may follow.
    close() {
      host.release();
      report = null;
    },
  };
}

const READERS = {
  float32: (view, at) => view.getFloat32(at, true),
  int32: (view, at) => view.getInt32(at, true),
  uint8: (view, at) => view.getUint8(at),
};
const ELEMENT_BYTES = { float32: 4, int32: 4, uint8: 1 };

// Record j of a strand as a plain object of its fields (arrays for the fields of several
// elements); base is the letter, as a one-letter string. j is an integer from 0 to the strand's
// records - 1: any other index throws (TypeError, RangeError) rather than read past the strand.
export function readVertex(strand, j) {
  if (!ArrayBuffer.isView(strand)) throw new TypeError('readVertex reads a strand: a Float32Array of a frame');
  if (!Number.isInteger(j)) throw new TypeError(`record index must be an integer, not ${String(j)}`);
  const records = Math.floor(strand.byteLength / VERTEX_BYTES);
  if (j < 0 || j >= records) throw new RangeError(`record index ${j} is outside the strand's ${records} records`);
  const view = new DataView(strand.buffer, strand.byteOffset + j * VERTEX_BYTES, VERTEX_BYTES);
  const vertex = {};
  for (const [name, { offset, type, count }] of Object.entries(VERTEX_FIELDS)) {
    const values = [];
    for (let k = 0; k < count; k++) values.push(READERS[type](view, offset + k * ELEMENT_BYTES[type]));
    vertex[name] = count === 1 ? values[0] : values;
  }
  vertex.base = String.fromCharCode(vertex.base);
  return vertex;
}
