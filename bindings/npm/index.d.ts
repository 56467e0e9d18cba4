// The velkor genome engine in WebAssembly.
export * from './vertex_layout.js';

/**
 * A call the engine refused, or a genome name it cannot be given; the message is the engine's own
 * error line, without its "Error: ", or says what is wrong with the name.
 */
export declare class VelkorError extends Error {
  name: 'VelkorError';
}

export interface EngineOptions {
  /** The bytes of velkor.wasm; in node they are read from the package when not given. */
  wasmBinary?: ArrayBuffer | Uint8Array;
  /** Where the page serves a file of the module (velkor.wasm) from, when not beside velkor.js. */
  locateFile?: (path: string, prefix: string) => string;
}

/** One frame of one cell: two strands of `count` records each. */
export interface Frame {
  /** Records per strand: the engine's points per frame. */
  count: number;
  /** Strand 1: record j at words j * VERTEX_WORDS to j * VERTEX_WORDS + 11 (see VERTEX_FIELDS). */
  strand1: Float32Array;
  /** Strand 2, laid out as strand 1, over the same buffer. */
  strand2: Float32Array;
}

/** One record's fields, as readVertex gives them. */
export interface Vertex {
  x: number;
  y: number;
  z: number;
  /** Hue in degrees, saturation, value. */
  color: [number, number, number];
  /** 1 to 8. */
  dimension: number;
  /** The letter, as a one-letter string. */
  base: string;
  /** 0 to 255. */
  tetramer: number;
  padding: [number, number];
  /** Probabilities that A, C, G, T follow this base. */
  transition_row: [number, number, number, number];
}

export interface Engine {
  /**
   * Loads a FASTA genome, releasing any genome loaded before. `name` is the file name the engine's
   * messages give (a File's own name by default): one file name of 1 to 255 bytes, neither `.` nor
   * `..`, without '/' or NUL; any other name rejects with a VelkorError before the engine is
   * reached, and the genome loaded before is kept. Resolves to the engine's report; rejects with
   * a VelkorError carrying the engine's error line. The genome may be gzip or bgzip: it is
   * decompressed first; zstd, xz, bzip2 and a gzip cut short or damaged reject naming why.
   */
  init(genome: Uint8Array | ArrayBuffer | ArrayBufferView | Blob, options?: { name?: string }): Promise<string>;
  /** The report of the genome loaded last; null before init, after a failed one and after close. */
  readonly report: string | null;
  /** Bases loaded; 0 before init and after close. */
  readonly genomeLength: number;
  /** Records per strand in one frame, 100 to 599; 0 before the first init. */
  readonly pointsPerFrame: number;
  /** Number of cells, 20 to 220; only cell 0 draws. */
  readonly maxCells: number;
  /** Radius of the strands' core. */
  readonly coreRadius: number;
  /**
   * The frame of `cell` (default 0) at genome position `start`: vertex j stands for position
   * start + j, the genome read as a ring. Throws a VelkorError when no genome is loaded or the
   * engine refuses, a TypeError or RangeError when start or cell is no 32-bit integer.
   */
  frame(start: number, cell?: number): Frame;
  /** Releases the genome; safe to call again; init may follow. */
  close(): void;
}

/** An engine with a module instance of its own. */
export declare function createEngine(options?: EngineOptions): Promise<Engine>;

/**
 * Record j of a strand (a Float32Array of a Frame) as a plain object. Throws a TypeError when j is
 * not an integer, a RangeError when it is not a record of the strand's view.
 */
export declare function readVertex(strand: Float32Array, j: number): Vertex;
