// The engine's 48-byte FrameVertex record: where each field of a record lies.
export declare const VERTEX_BYTES: number;
/** 4-byte words per record, for Float32Array views. */
export declare const VERTEX_WORDS: number;

export interface VertexField {
  /** Byte offset in the record. */
  readonly offset: number;
  /** Element type; every element is little-endian. */
  readonly type: 'float32' | 'int32' | 'uint8';
  /** Number of elements. */
  readonly count: number;
}

/** Each field of the record, in the header's order. */
export declare const VERTEX_FIELDS: Readonly<{
  x: VertexField;
  y: VertexField;
  z: VertexField;
  /** Hue in degrees, saturation, value. */
  color: VertexField;
  /** Dimension of the tetramer starting here, 1 to 8. */
  dimension: VertexField;
  /** The letter's code. */
  base: VertexField;
  /** Code of the tetramer starting here, 0 to 255. */
  tetramer: VertexField;
  padding: VertexField;
  /** Probabilities that A, C, G, T follow this base. */
  transition_row: VertexField;
}>;

/** Word indices into a record, for Float32Array or Int32Array views over whole records. */
export declare const POSITION_WORD: number;
export declare const COLOR_WORD: number;
export declare const DIMENSION_WORD: number;
export declare const TRANSITION_WORD: number;
/** Byte indices into a record, for Uint8Array views. */
export declare const BASE_BYTE: number;
export declare const TETRAMER_BYTE: number;
