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

// Per byte: what the letter adds to G + C, G - C, A + T and A - T; 0 to each for a byte that is
// none of the four letters.
const GC = new Int8Array(256), GMC = new Int8Array(256), AT = new Int8Array(256), AMT = new Int8Array(256);
for (const [letter, gc, gmc, at, amt] of [['G', 1, 1, 0, 0], ['C', 1, -1, 0, 0], ['A', 0, 0, 1, 1], ['T', 0, 0, 1, -1]]) {
  for (const code of [letter.charCodeAt(0), letter.toLowerCase().charCodeAt(0)]) {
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
//   options.records   where each record starts, ascending from 0, an array or a typed array
//                     (default [0]: one record)
//   options.circular  whether a genome of one record wraps around (default true; a genome of
//                     more records is never circular)
//   options.into      an earlier answer's tracks (TRACKS' names to {values}) to fill again
//                     instead of new arrays, where their length is the genome's: a new window
//                     then writes to memory already in use, not to fresh pages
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
  const into = options.into || {};
  const values = TRACKS.map((t) => (into[t.name] && into[t.name].values instanceof Float32Array && into[t.name].values.length === n
    ? into[t.name].values : new Float32Array(n)));
  const seen = { low: new Float64Array(4).fill(Infinity), high: new Float64Array(4).fill(-Infinity), lowAt: 0, highAt: 0, anyGC: false };
  for (let r = 0; r < records.length; r++) {
    recordTracks(letters, records[r], r + 1 < records.length ? records[r + 1] : n, window, circular, values, seen);
  }
  // float32 rounding keeps order, so the rounded extremes are the extremes of the rounded values.
  const tracks = {};
  TRACKS.forEach((t, k) => {
    const none = seen.low[k] > seen.high[k];
    tracks[t.name] = { values: values[k], min: none ? NaN : Math.fround(seen.low[k]), max: none ? NaN : Math.fround(seen.high[k]) };
  });
  const marked = circular && seen.anyGC;
  return { ok: true, window, circular, tracks, origin: marked ? seen.lowAt : null, terminus: marked ? seen.highAt : null };
}

function refused(message) {
  return { ok: false, failure: { kind: 'state', message } };
}

function validRecords(records, n) {
  if (!records || !(records.length > 0) || records[0] !== 0) return false;
  for (let r = 1; r < records.length; r++) {
    if (!Number.isInteger(records[r]) || records[r] <= records[r - 1] || records[r] >= n) return false;
  }
  return true;
}

// The tracks of bases start .. end - 1 into values (in TRACKS' order), in one pass. The window's
// counts are kept as it slides, a base added as it enters and taken away as it leaves, so each
// base costs the same whatever the window; a circular window takes its bases modulo the record's
// length. seen gathers each track's lowest and highest value (NaN skipped: no comparison holds)
// and where the cumulative skew is first lowest and first highest.
function recordTracks(letters, start, end, w, circular, values, seen) {
  const len = end - start;
  const h = Math.floor((w - 1) / 2);
  const [gcOut, skewOut, sumOut, atOut] = values;
  // The window's G + C, G - C, A + T and A - T; kept in locals, as the loop reads them every base.
  let gc = 0, gmc = 0, at = 0, amt = 0;
  // The window of the record's first base; a cut window starts at the record's first base.
  const first = circular ? -h : 0, last = circular ? w - 1 - h : Math.min(len - 1, w - 1 - h);
  for (let p = first; p <= last; p++) {
    const x = letters[start + (((p % len) + len) % len)];
    gc += GC[x]; gmc += GMC[x]; at += AT[x]; amt += AMT[x];
  }
  // Going to base i + 1, the base at leave goes out and the one at enter comes in; a cut window
  // has nothing to take out before the record nor to add after it.
  let leave = circular ? (len - h) % len : -h, enter = circular ? (w - h) % len : w - h;
  let lowGC = seen.low[0], highGC = seen.high[0], lowSkew = seen.low[1], highSkew = seen.high[1];
  let lowAT = seen.low[3], highAT = seen.high[3];
  let sum = 0, lowSum = Infinity, highSum = -Infinity, lowAt = 0, highAt = 0;
  for (let i = 0; i < len; i++) {
    const o = start + i;
    // 0 / 0 is NaN, no data: with no G or C, G - C is 0 as well, and so is A - T with no A or T.
    const content = gc / (gc + at), skew = gmc / gc, atSkew = amt / at;
    gcOut[o] = content; skewOut[o] = skew; atOut[o] = atSkew;
    if (content < lowGC) lowGC = content;
    if (content > highGC) highGC = content;
    if (skew < lowSkew) lowSkew = skew;
    if (skew > highSkew) highSkew = skew;
    if (atSkew < lowAT) lowAT = atSkew;
    if (atSkew > highAT) highAT = atSkew;
    sum += GMC[letters[o]];
    sumOut[o] = sum;
    if (sum < lowSum) { lowSum = sum; lowAt = o; }
    if (sum > highSum) { highSum = sum; highAt = o; }
    if (leave >= 0) {
      const x = letters[start + leave];
      gc -= GC[x]; gmc -= GMC[x]; at -= AT[x]; amt -= AMT[x];
    }
    if (enter < len) {
      const x = letters[start + enter];
      gc += GC[x]; gmc += GMC[x]; at += AT[x]; amt += AMT[x];
    }
    leave++; enter++;
    if (circular) {
      if (leave === len) leave = 0;
      if (enter === len) enter = 0;
    }
  }
  seen.low[0] = lowGC; seen.high[0] = highGC; seen.low[1] = lowSkew; seen.high[1] = highSkew;
  seen.low[3] = lowAT; seen.high[3] = highAT;
  if (lowSum < seen.low[2]) { seen.low[2] = lowSum; seen.lowAt = lowAt; }
  if (highSum > seen.high[2]) { seen.high[2] = highSum; seen.highAt = highAt; }
  seen.anyGC = highSkew >= lowSkew;  // some window holds G or C
}
