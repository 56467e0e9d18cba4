// The velkor genome engine in WebAssembly, for web pages and node. createEngine() instantiates
// the module; engine.init() loads a FASTA genome with the engine's own loader and analysis;
// engine.frame(start) hands out the two strands of one frame as 48-byte vertex records, laid out
// as vertex_layout.js describes.
import createVelkorModule from './velkor.js';
import { VERTEX_BYTES, VERTEX_FIELDS, VERTEX_WORDS } from './vertex_layout.js';

export * from './vertex_layout.js';

// A call the engine refused; the message is the engine's own error line, without its "Error: ".
export class VelkorError extends Error {
  constructor(message) {
    super(message);
    this.name = 'VelkorError';
  }
}

const INT32_MIN = -(2 ** 31);
const INT32_MAX = 2 ** 31 - 1;
const GENOME_DIR = '/genome';  // the module's folder for the genome being loaded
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

// The genome's bytes and the name it gets in the module's file system (the engine's messages
// name it).
async function genomeBytes(genome, name) {
  if (genome instanceof Uint8Array) return { bytes: genome, name };
  if (genome instanceof ArrayBuffer) return { bytes: new Uint8Array(genome), name };
  if (ArrayBuffer.isView(genome)) return { bytes: new Uint8Array(genome.buffer, genome.byteOffset, genome.byteLength), name };
  if (genome && typeof genome.arrayBuffer === 'function') {  // a Blob or a File
    return { bytes: new Uint8Array(await genome.arrayBuffer()), name: name || genome.name };
  }
  throw new TypeError('init takes a Uint8Array, an ArrayBuffer or a Blob (File) of FASTA text');
}

// createEngine(options) -> Promise of an engine with its own module instance (its own memory),
// so several engines may live side by side. options.wasmBinary gives the module's bytes (in node
// they are read from the package's velkor.wasm); options.locateFile is handed to the module, for
// pages that serve velkor.wasm from elsewhere.
export async function createEngine(options = {}) {
  let lines = [];  // what the module wrote during the running call: [stream, text]
  const moduleOptions = {
    print: (text) => lines.push([1, text]),
    printErr: (text) => lines.push([2, text]),
  };
  if (options.locateFile) moduleOptions.locateFile = options.locateFile;
  if (options.wasmBinary) {
    moduleOptions.wasmBinary = options.wasmBinary;
  } else if (inNode()) {
    const { readFile } = await import('node:fs/promises');
    moduleOptions.wasmBinary = await readFile(new URL('./velkor.wasm', import.meta.url));
  }
  const M = await createVelkorModule(moduleOptions);
  M.FS.mkdir(GENOME_DIR);
  M.FS.chdir(GENOME_DIR);

  let arrays = 0;  // the two strands' records in the module's memory, one block
  let count = 0;   // records per strand
  let report = null;

  function take(stream) {
    return lines.filter(([s]) => s === stream).map(([, t]) => t + '\n').join('');
  }

  function release() {
    M._cleanup_engine();
    if (arrays) M._free(arrays);
    arrays = 0;
    count = 0;
  }

  function cString(text) {
    const size = 4 * text.length + 1;
    const p = M._malloc(size);
    M.stringToUTF8(text, p, size);
    return p;
  }

  return {
    // Loads a genome: a Uint8Array, an ArrayBuffer or a Blob (File) of FASTA text; name is the
    // file name the engine's messages give (a File's own name by default). Any genome loaded
    // before is released first. Resolves to the engine's report (its standard output); rejects
    // with a VelkorError carrying the engine's error line.
    async init(genome, { name } = {}) {
      const source = await genomeBytes(genome, name);
      const fileName = String(source.name || 'genome.fasta').replace(/[/\0]/g, '_');
      release();
      report = null;
      lines = [];
      M.FS.writeFile(fileName, source.bytes);
      const path = cString(fileName);
      let status;
      try {
        status = M._init_engine(path);
      } finally {
        M._free(path);
        M.FS.unlink(fileName);  // the engine holds its own copy
      }
      const stdout = take(1), stderr = take(2);
      lines = [];
      if (status !== 0) {
        M._cleanup_engine();  // releases what a failed init leaves behind
        const errors = stderr.split('\n').filter((l) => l.trim())
          .map((l) => (l.startsWith(ERROR_PREFIX) ? l.slice(ERROR_PREFIX.length) : l));
        throw new VelkorError(errors.length ? errors.join('; ') : `init_engine could not load a genome from ${fileName}`);
      }
      count = M._get_points_per_frame();
      arrays = M._malloc(2 * count * VERTEX_BYTES);
      M.HEAPU8.fill(0, arrays, arrays + 2 * count * VERTEX_BYTES);  // strand 1's padding is never written
      report = stdout;
      return report;
    },

    // The engine's report of the genome loaded last (null before init and after a failed one).
    get report() { return report; },
    // Bases loaded; 0 before init and after close.
    get genomeLength() { return M._get_genome_length(); },
    // Records per strand in one frame, 100 to 599; 0 before the first init.
    get pointsPerFrame() { return M._get_points_per_frame(); },
    // Number of cells, 20 to 220; only cell 0 draws.
    get maxCells() { return M._get_max_cells(); },
    // Radius of the strands' core.
    get coreRadius() { return M._get_core_radius(); },

    // The frame of cell at genome position start: {count, strand1, strand2}, each strand a
    // Float32Array of count records of VERTEX_WORDS words over a buffer of its own (record j
    // begins at word j * VERTEX_WORDS; readVertex reads one record's fields). Throws a
    // VelkorError when no genome is loaded or the engine refuses (a cell other than 0, a
    // negative start, a last position past 2,147,483,647).
    frame(start, cell = 0) {
      int32('start', start);
      int32('cell', cell);
      if (!arrays) throw new VelkorError('no genome loaded: call init first');
      const result = M._get_frame_data(cell, start, arrays, arrays + count * VERTEX_BYTES);
      if (result < 0) throw new VelkorError(`get_frame_data refused cell ${cell} at start ${start}`);
      const buffer = M.HEAPU8.slice(arrays, arrays + 2 * result * VERTEX_BYTES).buffer;
      return {
        count: result,
        strand1: new Float32Array(buffer, 0, result * VERTEX_WORDS),
        strand2: new Float32Array(buffer, result * VERTEX_BYTES, result * VERTEX_WORDS),
      };
    },

    // Releases the genome; safe to call again. init may follow.
    close() {
      release();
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
// elements); base is the letter, as a one-letter string.
export function readVertex(strand, j) {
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
