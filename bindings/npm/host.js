// The engine's WebAssembly module hosted: the module instance with what it writes caught per
// call, the two strands' vertex arrays in its memory, a genome loaded from a path in the module's
// file system, and frames filled in place or copied out. index.js (the package's API) and the
// viewer's engine worker both stand on this, so the engine has one host in WebAssembly.
import createVelkorModule from './velkor.js';
import { VERTEX_BYTES } from './vertex_layout.js';

// hostEngine(moduleOptions) -> Promise of a host over a module instance of its own;
// moduleOptions go to the module (wasmBinary, locateFile, instantiateWasm), except its print and
// printErr, which the host keeps.
export async function hostEngine(moduleOptions = {}) {
  let lines = [];  // what the module wrote since the last take: {err, text}
  const M = await createVelkorModule({
    ...moduleOptions,
    print: (text) => lines.push({ err: false, text }),
    printErr: (text) => lines.push({ err: true, text }),
  });

  let arrays = 0;  // the two strands' records in the module's memory, one block
  let count = 0;   // records per strand in that block

  // Standard output and error written since the last take.
  function take() {
    const out = lines;
    lines = [];
    const text = (err) => out.filter((l) => l.err === err).map((l) => l.text + '\n').join('');
    return { stdout: text(false), stderr: text(true) };
  }

  // Releases the genome and the arrays; safe to call again.
  function release() {
    M._cleanup_engine();
    if (arrays) M._free(arrays);
    arrays = 0;
    count = 0;
  }

  // fn(pointer) with text as a NUL-terminated UTF-8 string in the module's memory.
  function withCString(text, fn) {
    const size = 4 * text.length + 1;
    const p = M._malloc(size);
    M.stringToUTF8(text, p, size);
    try { return fn(p); } finally { M._free(p); }
  }

  return {
    module: M,  // for its file system (FS), where a host puts the genome's file
    take,
    withCString,

    release,

    // init_engine on path, after releasing what was held: {ok, stdout, stderr}. On success the
    // arrays for one frame are there, zeroed as a host's calloc would (strand 1's padding is
    // never written); a failed init is cleaned up, as the engine's contract asks.
    load(path) {
      release();
      take();
      const status = withCString(path, (p) => M._init_engine(p));
      const { stdout, stderr } = take();
      const ok = status === 0;
      if (ok) {
        count = M._get_points_per_frame();
        arrays = M._malloc(2 * count * VERTEX_BYTES);
        M.HEAPU8.fill(0, arrays, arrays + 2 * count * VERTEX_BYTES);
      } else {
        M._cleanup_engine();
      }
      return { ok, stdout, stderr };
    },

    // Whether a genome is loaded and its arrays are there.
    get loaded() { return arrays !== 0; },

    getters() {
      return {
        genome_length: M._get_genome_length(),
        points_per_frame: M._get_points_per_frame(),
        max_cells: M._get_max_cells(),
        core_radius: M._get_core_radius(),
      };
    },

    // get_frame_data into the module's arrays: the records per strand, or -1 (refused, or no
    // genome loaded).
    fill(start, cell = 0) {
      if (!arrays) return -1;
      return M._get_frame_data(cell, start, arrays, arrays + count * VERTEX_BYTES);
    },

    // The records of both strands of the frame filled last, result records each, copied into a
    // buffer of their own: strand 1, then strand 2.
    copyFrame(result) {
      const strand2 = arrays + count * VERTEX_BYTES;
      const out = new Uint8Array(2 * result * VERTEX_BYTES);
      out.set(M.HEAPU8.subarray(arrays, arrays + result * VERTEX_BYTES), 0);
      out.set(M.HEAPU8.subarray(strand2, strand2 + result * VERTEX_BYTES), result * VERTEX_BYTES);
      return out.buffer;
    },

    // Bytes of the module's memory.
    get memory() { return M.HEAPU8.length; },
  };
}
