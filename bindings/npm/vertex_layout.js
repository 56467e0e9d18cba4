// The engine's 48-byte FrameVertex record, as the npm package and, through its host, the page
// read it.
// The public header velkor.h owns the layout; one test holds every field here to its offsetof.
export const VERTEX_BYTES = 48;
export const VERTEX_WORDS = VERTEX_BYTES / 4;  // 4-byte words per record, for Float32Array views

// Each field: byte offset, element type and element count, in the header's order.
export const VERTEX_FIELDS = Object.freeze({
  x: { offset: 0, type: 'float32', count: 1 },
  y: { offset: 4, type: 'float32', count: 1 },
  z: { offset: 8, type: 'float32', count: 1 },
  color: { offset: 12, type: 'float32', count: 3 },  // hue in degrees, saturation, value
  dimension: { offset: 24, type: 'int32', count: 1 },
  base: { offset: 28, type: 'uint8', count: 1 },     // the letter's code
  tetramer: { offset: 29, type: 'uint8', count: 1 },
  padding: { offset: 30, type: 'uint8', count: 2 },
  transition_row: { offset: 32, type: 'float32', count: 4 },  // P(A), P(C), P(G), P(T) next
});

// Word indices into a record, for Float32Array or Int32Array views over whole records.
export const POSITION_WORD = VERTEX_FIELDS.x.offset / 4;
export const COLOR_WORD = VERTEX_FIELDS.color.offset / 4;
export const DIMENSION_WORD = VERTEX_FIELDS.dimension.offset / 4;
export const TRANSITION_WORD = VERTEX_FIELDS.transition_row.offset / 4;
// Byte indices into a record, for Uint8Array views.
export const BASE_BYTE = VERTEX_FIELDS.base.offset;
export const TETRAMER_BYTE = VERTEX_FIELDS.tetramer.offset;
