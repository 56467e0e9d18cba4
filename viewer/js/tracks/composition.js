// Composition tracks of a genome, one value per base: GC content, GC skew and AT skew in a sliding
// window, and the cumulative GC skew, whose minimum and maximum mark the likely origin and
// terminus of replication of a circular chromosome.
//
// Rules (docs/viewer.md, "Composition tracks"):
// - Only G, C, A and T count, in either case; N, the other IUPAC letters and any other byte count
//   for nothing, in the window and in the sum.
// - The window of base i is centred on it: bases i - h .. i + w - 1 - h, h = floor((w - 1) / 2)
//   (an even window holds one base more after i than before). A circular genome of one record
//   wraps around its end; otherwise the window is cut at the ends of base i's record and never
//   reaches into another record.
// - A ratio with nothing to divide by is NaN, "no data": GC content of a window without A, C, G
//   or T; GC skew without G or C; AT skew without A or T.
// - The cumulative GC skew at base i is the sum, over the bases of i's record up to and including
//   i, of +1 for G and -1 for C; it starts again at each record. Its values are whole numbers
//   below 2^24, exact in float32.
// - Origin and terminus: the first base where that sum is lowest and the first where it is
//   highest (0-based), for a circular genome of one record that holds G or C; null otherwise.

export const MIN_WINDOW = 1000;
export const WINDOW_PER_BASES = 1000;  // the default window is the genome's length / this

// The tracks in the order the page lists them: name, what the legend calls it, its scale.
export const TRACKS = [
  { name: 'gc_content', label: 'GC content', scale: 'sequential' },
  { name: 'gc_skew', label: 'GC skew (G − C) / (G + C)', scale: 'diverging' },
  { name: 'cumulative_gc_skew', label: 'cumulative GC skew', scale: 'diverging' },
  { name: 'at_skew', label: 'AT skew (A − T) / (A + T)', scale: 'diverging' },
];

// Per byte: what the letter adds to G + C, G - C, A + T and A - T.
const GC = new Int8Array(256), GMC = new Int8Array(256), AT = new Int8Array(256), AMT = new Int8Array(256);
for (const [upper, gc, gmc, at, amt] of [['G', 1, 1, 0, 0], ['C', 1, -1, 0, 0], ['A', 0, 0, 1, 1], ['T', 0, 0, 1, -1]]) {
  for (const code of [upper.charCodeAt(0), upper.toLowerCase().charCodeAt(0)]) {
    GC[code] = gc; GMC[code] = gmc; AT[code] = at; AMT[code] = amt;
  }
}

// The window for a genome of length bases when the user sets none: length / 1,000, at least
// 1,000 bases, never more than the genome.
export function defaultWindow(length) {
  return Math.min(length, Math.max(MIN_WINDOW, Math.floor(length / WINDOW_PER_BASES)));
}

// The four tracks of letters (a Uint8Array of letter codes).
//   options.window    bases per window, a whole number from 1 (default defaultWindow); more than
//                     the genome's length is taken as its length
//   options.records   where each record starts, ascending from 0 (default [0]: one record)
//   options.circular  whether a genome of one record wraps around (default true; a genome of
//                     more records is never circular)
// Returns {ok: true, window, circular, tracks: {NAME: {values: Float32Array, min, max}}, origin,
// terminus} (min and max over the values that are numbers, NaN when there is none), or
// {ok: false, failure: {kind: 'state', message}}.
export function compositionTracks(letters, options = {}) {
  const n = letters ? letters.length : 0;
  if (!(letters instanceof Uint8Array) || n === 0) return refused('no genome letters to compute the tracks of');
  const records = options.records || [0];
  if (!validRecords(records, n)) return refused('record starts must ascend from 0 within the genome');
  const asked = options.window === undefined ? defaultWindow(n) : options.window;
  if (!Number.isInteger(asked) || asked < 1) return refused(`the window must be a whole number of bases from 1, not ${asked}`);
  const window = Math.min(asked, n);
  const circular = records.length === 1 && options.circular !== false;
  const tracks = {};
  for (const t of TRACKS) tracks[t.name] = { values: new Float32Array(n), min: NaN, max: NaN };
  for (let r = 0; r < records.length; r++) {
    const end = r + 1 < records.length ? records[r + 1] : n;
    windowTracks(letters, records[r], end, window, circular, tracks);
    cumulativeSkew(letters, records[r], end, tracks.cumulative_gc_skew.values);
  }
  for (const t of TRACKS) Object.assign(tracks[t.name], range(tracks[t.name].values));
  const { origin, terminus } = circular ? replicationEnds(tracks.cumulative_gc_skew.values, letters) : { origin: null, terminus: null };
  return { ok: true, window, circular, tracks, origin, terminus };
}

function refused(message) {
  return { ok: false, failure: { kind: 'state', message } };
}

function validRecords(records, n) {
  if (!Array.isArray(records) || records.length === 0 || records[0] !== 0) return false;
  for (let r = 1; r < records.length; r++) {
    if (!Number.isInteger(records[r]) || records[r] <= records[r - 1] || records[r] >= n) return false;
  }
  return true;
}

// The windowed tracks of bases start .. end - 1: the window's four sums are kept as it slides, a
// base added as it enters and taken away as it leaves, so each base costs the same whatever the
// window. A circular window takes its bases modulo the record's length.
function windowTracks(letters, start, end, w, circular, tracks) {
  const len = end - start;
  const h = Math.floor((w - 1) / 2);
  const gcOut = tracks.gc_content.values, skewOut = tracks.gc_skew.values, atOut = tracks.at_skew.values;
  let gc = 0, gmc = 0, at = 0, amt = 0;
  const add = (j, k) => {
    const c = letters[j];
    gc += k * GC[c]; gmc += k * GMC[c]; at += k * AT[c]; amt += k * AMT[c];
  };
  // The window of the record's first base; a cut window's first base is the record's.
  const first = circular ? -h : 0, last = circular ? w - 1 - h : Math.min(len - 1, w - 1 - h);
  for (let p = first; p <= last; p++) add(start + (((p % len) + len) % len), 1);
  for (let i = 0; i < len; i++) {
    const o = start + i;
    gcOut[o] = gc + at === 0 ? NaN : gc / (gc + at);
    skewOut[o] = gc === 0 ? NaN : gmc / gc;
    atOut[o] = at === 0 ? NaN : amt / at;
    // Slide to base i + 1: base i - h leaves, base i + 1 + w - 1 - h enters.
    const leave = i - h, enter = i + w - h;
    if (circular) {
      add(start + (((leave % len) + len) % len), -1);
      add(start + (enter % len), 1);
    } else {
      if (leave >= 0) add(start + leave, -1);
      if (enter < len) add(start + enter, 1);
    }
  }
}

function cumulativeSkew(letters, start, end, out) {
  let sum = 0;
  for (let i = start; i < end; i++) {
    sum += GMC[letters[i]];
    out[i] = sum;
  }
}

// Lowest and highest of the values that are numbers; NaN, NaN when none is.
function range(values) {
  let min = Infinity, max = -Infinity;
  for (let i = 0; i < values.length; i++) {
    const v = values[i];
    if (v < min) min = v;
    if (v > max) max = v;
  }
  return min > max ? { min: NaN, max: NaN } : { min, max };
}

// First lowest and first highest of the cumulative skew; none when the genome holds no G or C,
// as then the sum is flat.
function replicationEnds(cumulative, letters) {
  let any = false;
  for (let i = 0; i < letters.length && !any; i++) any = GC[letters[i]] !== 0;
  if (!any) return { origin: null, terminus: null };
  let origin = 0, terminus = 0;
  for (let i = 1; i < cumulative.length; i++) {
    if (cumulative[i] < cumulative[origin]) origin = i;
    if (cumulative[i] > cumulative[terminus]) terminus = i;
  }
  return { origin, terminus };
}
