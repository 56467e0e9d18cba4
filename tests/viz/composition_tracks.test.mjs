// The page's composition tracks against plain references (node --test): a per-window loop here on
// small genomes, and a Python loop (composition_reference.py) on real ones.
//   HELIX_EXAMPLE_GENOMES  the example genomes' folder (default build/example_genomes/genomes)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { compositionTracks, defaultWindow, TRACKS } from '../../viewer/js/tracks/composition.js';
import { colourAt, fillColours, NO_DATA_RGB, trackScale } from '../../viewer/js/tracks/track_scale.js';
import { fastaLetters } from './fasta_letters.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');

const bytes = (text) => new Uint8Array([...text].map((c) => c.charCodeAt(0)));

// Every track worked out the slow way: each base's window walked base by base, each letter looked
// at by name. records: where each record starts; circular applies to a genome of one record.
function reference(text, window, records = [0], circular = true) {
  const n = text.length;
  const w = Math.min(window, n);
  const before = Math.floor((w - 1) / 2);
  const out = { gc_content: [], gc_skew: [], cumulative_gc_skew: [], at_skew: [] };
  const wraps = circular && records.length === 1;
  for (let r = 0; r < records.length; r++) {
    const start = records[r], end = r + 1 < records.length ? records[r + 1] : n;
    let sum = 0;
    for (let i = start; i < end; i++) {
      const c = { A: 0, C: 0, G: 0, T: 0 };
      for (let k = i - before; k < i - before + w; k++) {
        let j = k;
        if (wraps) j = ((k % n) + n) % n;
        else if (k < start || k >= end) continue;
        const letter = text[j].toUpperCase();
        if (letter in c) c[letter]++;
      }
      out.gc_content.push(c.G + c.C + c.A + c.T === 0 ? NaN : (c.G + c.C) / (c.G + c.C + c.A + c.T));
      out.gc_skew.push(c.G + c.C === 0 ? NaN : (c.G - c.C) / (c.G + c.C));
      out.at_skew.push(c.A + c.T === 0 ? NaN : (c.A - c.T) / (c.A + c.T));
      const letter = text[i].toUpperCase();
      if (letter === 'G') sum++;
      if (letter === 'C') sum--;
      out.cumulative_gc_skew.push(sum);
    }
  }
  return out;
}

function assertTracks(got, want, what) {
  for (const t of TRACKS) {
    const values = got.tracks[t.name].values;
    assert.ok(values instanceof Float32Array, `${what}: ${t.name} is a Float32Array`);
    assert.equal(values.length, want[t.name].length, `${what}: ${t.name}'s length`);
    for (let i = 0; i < values.length; i++) {
      if (!Object.is(values[i], Math.fround(want[t.name][i]))) {
        assert.fail(`${what}: ${t.name} at base ${i} is ${values[i]}, the reference ${want[t.name][i]}`);
      }
    }
    const numbers = want[t.name].filter((v) => !Number.isNaN(v)).map(Math.fround);
    assert.deepEqual([got.tracks[t.name].min, got.tracks[t.name].max],
      numbers.length ? [Math.min(...numbers), Math.max(...numbers)] : [NaN, NaN], `${what}: ${t.name}'s min and max`);
  }
}

// A genome of n letters drawn from alphabet, the same every run.
function randomGenome(n, alphabet, seed) {
  let s = seed;
  let text = '';
  for (let i = 0; i < n; i++) {
    s = (Math.imul(s, 1103515245) + 12345) >>> 0;
    text += alphabet[(s >>> 16) % alphabet.length];
  }
  return text;
}

test('every track equals the per-window reference', () => {
  const cases = [
    // [what, genome, window, records, circular, hand-worked values or null]
    ['all N: nothing to measure anywhere, the sum flat', 'N'.repeat(40), 7, [0], true,
      { gc_content: [0, NaN], gc_skew: [39, NaN], cumulative_gc_skew: [20, 0] }],
    ['shorter than the window: each window is the whole genome once', 'GGGCATTTNA', 1000, [0], true,
      { gc_content: [0, 4 / 9], gc_skew: [9, 0.5], at_skew: [4, -1 / 5] }],
    ['wrap-around: the first base\'s window takes the last bases', 'GGAATTCCAAG', 5, [0], true,
      { gc_content: [0, 3 / 5], gc_skew: [0, 1], at_skew: [10, 1] }],
    ['linear: the window is cut at the ends', 'GGAATTCCAAG', 5, [0], false,
      { gc_content: [0, 2 / 3], gc_skew: [0, 1], at_skew: [0, 1] }],
    ['even window: one base more after the base than before', 'GCCCAT', 2, [0], false,
      { gc_skew: [0, 0], at_skew: [4, 0], gc_content: [3, 0.5, 5, 0] }],
    ['lower case counts as upper case', 'ggcAtTcCnaGgRyKa', 5, [0], true,
      { gc_skew: [0, 1 / 3] }],
    ['IUPAC letters and other bytes count for nothing', 'GRYSWKMBDHVN-*.xX1GC', 6, [0], true,
      { gc_content: [0, 1], gc_skew: [0, 1 / 3], at_skew: [5, NaN], cumulative_gc_skew: [0, 1, 1, 1, 17, 1, 18, 2, 19, 1] }],
    ['no G or C: GC skew has no data, GC content is 0', 'ATTATANAAT', 4, [0], true,
      { gc_content: [3, 0], gc_skew: [3, NaN], at_skew: [0, -0.5] }],
    ['records: windows stay in their record, the sum restarts', 'GGGGGCCCCCATATGCGC', 4, new Uint32Array([0, 5, 10]), true,
      { gc_skew: [4, 1, 5, -1], cumulative_gc_skew: [4, 5, 9, -5, 12, 0], at_skew: [10, 1 / 3] }],
    ['a window of one base', 'GACTN', 1, [0], true, { gc_skew: [0, 1, 2, -1, 4, NaN] }],
  ];
  for (const [what, text, window, records, circular, pinned] of cases) {
    const got = compositionTracks(bytes(text), { window, records, circular });
    assert.equal(got.ok, true, what);
    assert.equal(got.window, Math.min(window, text.length), `${what}: window`);
    assertTracks(got, reference(text, window, records, circular), what);
    for (const [name, pairs] of Object.entries(pinned)) {
      for (let k = 0; k < pairs.length; k += 2) {
        assert.ok(Object.is(got.tracks[name].values[pairs[k]], Math.fround(pairs[k + 1])),
          `${what}: ${name} at base ${pairs[k]} is ${got.tracks[name].values[pairs[k]]}, worked out by hand ${pairs[k + 1]}`);
      }
    }
  }
});

test('random genomes of every kind of letter equal the reference', () => {
  const alphabets = ['ACGT', 'acgtACGTN', 'GGGCAT', 'ACGTRYSWKMBDHVN-'];
  for (let k = 0; k < 24; k++) {
    const n = 1 + ((k * 97) % 400);
    const text = randomGenome(n, alphabets[k % alphabets.length], 7 + k);
    const window = 1 + ((k * 37) % (n + 20));
    const records = k % 3 === 2 && n > 10 ? [0, Math.floor(n / 3), Math.floor(n / 2)] : [0];
    const circular = k % 2 === 0;
    const what = `genome ${k}: ${n} bases, window ${window}, records ${records}, ${circular ? 'circular' : 'linear'}`;
    const got = compositionTracks(bytes(text), { window, records, circular });
    assertTracks(got, reference(text, window, records, circular), what);
  }
});

test('an earlier answer\'s arrays are filled again when their length is the genome\'s', () => {
  const text = randomGenome(300, 'acgtACGTN', 3);
  const earlier = compositionTracks(bytes(text), { window: 11 });
  const again = compositionTracks(bytes(text), { window: 40, into: earlier.tracks });
  assertTracks(again, reference(text, 40), 'filled again');
  for (const t of TRACKS) assert.equal(again.tracks[t.name].values, earlier.tracks[t.name].values, `${t.name}: the same array`);
  const shorter = compositionTracks(bytes(text.slice(1)), { window: 40, into: again.tracks });
  assertTracks(shorter, reference(text.slice(1), 40), 'another length');
  for (const t of TRACKS) assert.notEqual(shorter.tracks[t.name].values, again.tracks[t.name].values, `${t.name}: a new array`);
});

test('origin and terminus: the first lowest and first highest of the sum, on a circular genome of one record', () => {
  const cases = [
    // [what, genome, records, circular, origin, terminus]
    ['ties: the first base of each', 'CCGGGGCCCCGG', [0], true, 1, 5],
    ['lower case', 'ccgggg', [0], true, 1, 5],
    ['a genome of one record taken as linear has none', 'CCGGGG', [0], false, null, null],
    ['a genome of two records has none', 'CCGGGG', [0, 3], true, null, null],
    ['no G or C: none', 'ATNNAT', [0], true, null, null],
    ['only G: the lowest is the first base', 'NGGG', [0], true, 0, 3],
  ];
  for (const [what, text, records, circular, origin, terminus] of cases) {
    const got = compositionTracks(bytes(text), { window: 3, records, circular });
    assert.deepEqual([got.origin, got.terminus], [origin, terminus], what);
  }
});

test('the default window is a thousandth of the genome, at least 1,000 bases, at most the genome', () => {
  const cases = [[1, 1], [500, 500], [1000, 1000], [999999, 1000], [1000999, 1000], [4641652, 4641], [16777215, 16777]];
  for (const [n, w] of cases) assert.equal(defaultWindow(n), w, `${n} bases`);
  const got = compositionTracks(new Uint8Array(2500).fill(71));
  assert.deepEqual([got.window, got.circular], [1000, true], 'no options: the default window, and one record taken as circular');
});

test('what cannot be computed is refused with a failure', () => {
  const cases = [
    // [what, letters, options]
    ['no letters', new Uint8Array(0), {}],
    ['not a byte array', 'ACGT', {}],
    ['a window of 0', bytes('ACGT'), { window: 0 }],
    ['a window of 2.5', bytes('ACGT'), { window: 2.5 }],
    ['a window given as text', bytes('ACGT'), { window: '3' }],
    ['records not from 0', bytes('ACGT'), { records: [1] }],
    ['no records', bytes('ACGT'), { records: [] }],
    ['records out of order', bytes('ACGTACGT'), { records: [0, 5, 3] }],
    ['a record past the end', bytes('ACGT'), { records: [0, 4] }],
  ];
  for (const [what, letters, options] of cases) {
    const got = compositionTracks(letters, options);
    assert.equal(got.ok, false, what);
    assert.equal(got.failure.kind, 'state', what);
    assert.ok(got.failure.message.length > 0, what);
  }
});

const GENOMES = process.env.HELIX_EXAMPLE_GENOMES || join(ROOT, 'build', 'example_genomes', 'genomes');
const REAL = [
  ['E. coli K-12 MG1655', join(GENOMES, 'ecoli_mg1655.fasta.gz')],
  ['phage lambda', join(ROOT, 'data', 'lambda_phage.fasta')],
];

for (const [name, path] of REAL) {
  test(`${name}: origin, terminus and windows as the Python loop finds them`, (t) => {
    if (!existsSync(path)) { t.skip(`${path} is missing: the example genomes' fetch did not run or could not download them`); return; }
    const letters = fastaLetters(path);
    const got = compositionTracks(letters);
    const n = letters.length;
    const positions = [0, 1, Math.floor((got.window - 1) / 2), Math.floor(n / 2), n - 2, n - 1, got.origin, got.terminus];
    const ref = JSON.parse(execFileSync('/usr/bin/python3', [join(ROOT, 'tests', 'viz', 'composition_reference.py'), path,
      String(got.window), ...positions.map(String)], { encoding: 'utf8' }));
    assert.equal(n, ref.length, 'length');
    assert.deepEqual({ origin: got.origin, terminus: got.terminus }, { origin: ref.origin, terminus: ref.terminus });
    const cumulative = got.tracks.cumulative_gc_skew;
    assert.deepEqual([cumulative.min, cumulative.max], [ref.lowest, ref.highest], 'the sum\'s lowest and highest');
    for (const w of ref.windows) {
      for (const track of ['gc_content', 'gc_skew', 'at_skew']) {
        assert.equal(got.tracks[track].values[w.position], Math.fround(w[track] ?? NaN), `${track} at base ${w.position}`);
      }
    }
    t.diagnostic(`${n} bases, window ${got.window}: origin at base ${got.origin + 1}, terminus at base ${got.terminus + 1} (1-based)`);
  });
}

test('colour scales: sequential for GC content, diverging about 0 for the skews, grey for no data', () => {
  const gc = trackScale('gc_content', 0.4, 0.6);
  assert.deepEqual([gc.kind, gc.lo, gc.hi], ['sequential', 0.4, 0.6]);
  assert.deepEqual(gc.ticks.map((k) => k.label), ['40 %', '45 %', '50 %', '55 %', '60 %']);
  const skew = trackScale('gc_skew', -0.02, 0.05);
  assert.deepEqual([skew.kind, skew.lo, skew.hi], ['diverging', -0.05, 0.05]);
  assert.deepEqual(skew.ticks.map((k) => [k.value, k.label, Number(k.at.toFixed(9))]),
    [[-0.04, '-0.04', 0.1], [-0.02, '-0.02', 0.3], [0, '0.00', 0.5], [0.02, '+0.02', 0.7], [0.04, '+0.04', 0.9]]);
  const sum = trackScale('cumulative_gc_skew', -13919, 25439);
  assert.deepEqual(sum.ticks.map((k) => k.label), ['-20,000', '-10,000', '0', '+10,000', '+20,000']);
  assert.deepEqual(trackScale('at_skew', NaN, NaN).ticks, [], 'a track without numbers has no ticks');

  const rgb = fillColours(skew, new Float32Array([-0.05, 0, 0.05, NaN, -1, 1]));
  const colour = (i) => [...rgb.subarray(3 * i, 3 * i + 3)];
  assert.deepEqual(colour(1), [247, 247, 247], '0 is the diverging scale\'s middle');
  assert.ok(colour(0)[2] > colour(0)[0] && colour(2)[0] > colour(2)[2], 'negative is blue, positive red');
  assert.deepEqual(colour(3), NO_DATA_RGB, 'NaN is no data');
  assert.deepEqual([colour(4), colour(5)], [colour(0), colour(2)], 'beyond the ends: the ends\' colours');
  assert.deepEqual([colourAt('diverging', 0), colourAt('diverging', 0.5), colourAt('diverging', 1)],
    [colour(0), colour(1), colour(2)], 'the bar\'s colours are the points\'');
  const flat = fillColours(trackScale('gc_content', 0.5, 0.5), new Float32Array([0.5]));
  assert.deepEqual([...flat], [...fillColours(gc, new Float32Array([0.5]))], 'a flat track takes the middle colour');
});
