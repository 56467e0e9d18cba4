// Each base's feature class and strand, for colouring the spiral.
import { TYPE_CLASSES } from './feature_model.js';

// features: matched ones (each with record, see matchFeatures); starts: each record's first base
// in the whole genome; total: the genome's length. Gives { classes: Uint8Array, strands: Int8Array }
// of total entries: classes[i] is 0 where no feature lies, else 1 + the index of its class in
// TYPE_CLASSES; where features overlap, the class listed first wins (a CDS over its gene's
// 'other'). strands[i] is the strand of the feature that gave the class.
export function colourBases(features, starts, total) {
  const classes = new Uint8Array(total);
  const strands = new Int8Array(total);
  const rank = Object.fromEntries(TYPE_CLASSES.map((c, k) => [c, k + 1]));
  for (const f of features) {
    const code = rank[f.typeClass];
    const base = starts[f.record];
    for (const [s, e] of f.parts) {
      const to = Math.min(base + e, total);
      for (let i = base + s; i < to; i++) {
        if (classes[i] === 0 || classes[i] > code) {
          classes[i] = code;
          strands[i] = f.strand;
        }
      }
    }
  }
  return { classes, strands };
}
