// Unit tests of the viewer's CSV reader and point picker (node --test).
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  CsvReader, CsvError, readBytes, hsvToRgb8, headerKind,
} from '../../viewer/js/io/csv.js';
import { SPIRAL_HEADER as DECLARED_SPIRAL, FRAMES_HEADER as DECLARED_FRAMES } from './declared_formats.mjs';
import { GEOMETRY_NAMES } from '../../viewer/js/io/geometry_table.js';
import { PointGrid } from '../../viewer/js/view/pick.js';

const enc = (s) => new TextEncoder().encode(s);

// The columns of the hand-written lines below (the programs' as these lines were written): the
// reader finds its columns by name, so a column the programs add leaves these files whole.
const SPIRAL_HEADER = 'strand,index,x,y,z,phase,amplitude,dimension,base,geometry';
const FRAMES_HEADER = 'frame,strand,vertex,start,x,y,z,hue,saturation,value,dimension,base,tetramer,' +
  'trans_a,trans_c,trans_g,trans_t';

function spiralLine(strand, i, x, y, z, amp, g, base) {
  return `${strand},${i},${x.toFixed(6)},${y.toFixed(6)},${z.toFixed(6)},${(i * 2.4).toFixed(6)},` +
    `${amp},${g},${base},${GEOMETRY_NAMES[g]}`;
}

// A small spiral file and what its points must read back as.
function sampleSpiral(n, eol = '\n') {
  const lines = [SPIRAL_HEADER];
  const want = [[], []];
  const bases = 'ATGCNRYW';
  for (let i = 0; i < n; i++) {
    const g = (i * 5) % 8;
    const amp = ['-1.605642e+00', '1.211569e+01', '3.500000e-07', '-2.000000e+300', '0.000000e+00'][i % 5];
    for (const s of [1, 2]) {
      const x = Math.cos(i) * 15 + (s === 2 ? 0.5 : 0), y = Math.sin(i) * -15, z = i / 7;
      lines.push(spiralLine(s, i, x, y, z, amp, g, bases[g]));
      want[s - 1].push({ i, x: +x.toFixed(6), y: +y.toFixed(6), z: +z.toFixed(6), amp: +amp, g, base: bases[g] });
    }
  }
  return { text: lines.join(eol) + eol, want };
}

function checkSpiral(result, want) {
  assert.equal(result.kind, 'spiral');
  assert.equal(result.lines, want[0].length + want[1].length);
  for (const s of [0, 1]) {
    const st = result.strands[s];
    assert.equal(st.count, want[s].length);
    want[s].forEach((w, k) => {
      assert.equal(st.index[k], w.i);
      assert.equal(st.code[k], w.g);
      assert.equal(String.fromCharCode(st.base[k]), w.base);
      assert.equal(st.position[3 * k], Math.fround(w.x), `x of ${s}/${k}`);
      assert.equal(st.position[3 * k + 1], Math.fround(w.y), `y of ${s}/${k}`);
      assert.equal(st.position[3 * k + 2], Math.fround(w.z), `z of ${s}/${k}`);
      assert.equal(st.amplitude[k], Math.fround(w.amp), `amplitude of ${s}/${k}`);
    });
  }
}

test('spiral file reads back point for point, however it is cut into chunks', () => {
  const { text, want } = sampleSpiral(40);
  const bytes = enc(text);
  for (const chunk of [1, 2, 3, 7, 64, 1000, bytes.length]) {
    const r = new CsvReader(bytes.length);
    for (let o = 0; o < bytes.length; o += chunk) r.push(bytes.subarray(o, o + chunk));
    checkSpiral(r.finish(), want);
  }
});

test('runs of data lines read apart give the whole file\'s points, line numbers from each run', () => {
  const { text, want } = sampleSpiral(40);
  const lines = text.split('\n').slice(1, -1);
  for (const cuts of [[0, 80], [0, 1, 80], [0, 33, 34, 61, 80], [0, 79, 80]]) {
    const parts = [];
    for (let k = 0; k + 1 < cuts.length; k++) {
      const r = new CsvReader(0, SPIRAL_HEADER);
      r.push(enc(lines.slice(cuts[k], cuts[k + 1]).map((l) => l + '\n').join('')));
      const part = r.finish();
      assert.equal(part.lines, cuts[k + 1] - cuts[k], `run ${k} of ${cuts}`);
      parts.push(part);
    }
    for (const s of [0, 1]) {
      const got = parts.flatMap((p) => Array.from(p.strands[s].index));
      assert.deepEqual(got, want[s].map((w) => w.i), `strand ${s + 1}, cuts ${cuts}`);
    }
  }
  const r = new CsvReader(0, SPIRAL_HEADER);
  assert.throws(() => r.push(enc(`${lines[0]}\n${lines[1]}\n1,x\n`)), (e) => e instanceof CsvError && e.line === 3);
  const header = new CsvReader(0, SPIRAL_HEADER);
  assert.throws(() => header.push(enc(`${SPIRAL_HEADER}\n`)), (e) => e instanceof CsvError && e.line === 1,
    'a header inside a run is a bad line');
});

test('header kinds', () => {
  assert.equal(headerKind(enc(DECLARED_SPIRAL)), 'spiral');
  assert.equal(headerKind(enc(DECLARED_FRAMES)), 'frames');
  assert.equal(headerKind(enc(SPIRAL_HEADER + ',')), null);
  assert.equal(headerKind(enc('')), null);
});

// The file's text with its columns in the order named; a name the file lacks gets "7" on each line.
function reshape(text, order) {
  const [head, ...lines] = text.split('\n');
  const names = head.split(',');
  return [order.join(','), ...lines.map((line) => {
    if (!line) return line;
    const fields = line.split(',');
    return order.map((name) => (names.includes(name) ? fields[names.indexOf(name)] : '7')).join(',');
  })].join('\n');
}

test('columns are found by name: other columns are skipped, the order may differ', () => {
  const { text, want } = sampleSpiral(12);
  const names = SPIRAL_HEADER.split(',');
  const orders = {
    'a new column first': ['gc', ...names],
    'a new column in the middle': [...names.slice(0, 5), 'gc', ...names.slice(5)],
    'a new column last': [...names, 'gc'],
    'reversed': [...names].reverse(),
    'geometry before dimension, two new columns': ['geometry', 'gc', ...names.filter((n) => n !== 'geometry'), 'skew'],
    'without the unread phase': names.filter((n) => n !== 'phase'),
  };
  for (const [name, order] of Object.entries(orders)) {
    const shaped = reshape(text, order);
    for (const chunk of [5, 1 << 20]) {
      const r = new CsvReader(0);
      const b = enc(shaped);
      for (let o = 0; o < b.length; o += chunk) r.push(b.subarray(o, o + chunk));
      assert.doesNotThrow(() => checkSpiral(r.finish(), want), `${name} (chunks of ${chunk})`);
    }
    // A run cut from such a file reads by its header too.
    const run = new CsvReader(0, order.join(','));
    run.push(enc(shaped.slice(shaped.indexOf('\n') + 1)));
    assert.deepEqual(Array.from(run.finish().strands[0].index), want[0].map((w) => w.i), name);
  }
  const frames = FRAMES_HEADER + '\n0,1,0,0,1,2,3,10,0.5,0.5,4,A,7,0.25,0.25,0.25,0.25\n0,2,0,0,-1,-2,-3,200,1,1,8,T,255,0,0,0,1\n';
  const plain = readBytes(enc(frames));
  const fnames = FRAMES_HEADER.split(',');
  for (const order of [[...fnames, 'gc'], [...fnames].reverse(), fnames.filter((n) => !n.startsWith('trans_'))]) {
    const r = readBytes(enc(reshape(frames, order)));
    assert.equal(r.kind, 'frames', order.join(','));
    assert.deepEqual(r.strands, plain.strands, order.join(','));
  }
});

test('a header is one layout\'s when it holds all the columns that layout reads, and not the other\'s', () => {
  const spiral = DECLARED_SPIRAL.split(','), frames = DECLARED_FRAMES.split(',');
  const cases = [
    ['spiral without amplitude', spiral.filter((n) => n !== 'amplitude')],
    ['frames without tetramer', frames.filter((n) => n !== 'tetramer')],
    ['both layouts\' columns', [...new Set([...frames, ...spiral])]],
    ['a column named twice', [...spiral, 'x']],
    ['an empty column name', [...spiral.slice(0, 3), '', ...spiral.slice(3)]],
    ['names in another case', spiral.map((n) => n.toUpperCase())],
  ];
  for (const [name, order] of cases) {
    assert.equal(headerKind(enc(order.join(','))), null, name);
    assert.throws(() => readBytes(enc(order.join(',') + '\n')),
      (e) => e instanceof CsvError && /^line 1: not a helixgen spiral CSV or a velkor_host frames CSV/.test(e.message), name);
  }
});

// The text with the named column of its first data line set to value.
function setField(text, column, value) {
  const lines = text.split('\n');
  const fields = lines[1].split(',');
  fields[lines[0].split(',').indexOf(column)] = value;
  lines[1] = fields.join(',');
  return lines.join('\n');
}

test('with columns of its own, a file\'s lines still hold as many fields as its header names', () => {
  const { text } = sampleSpiral(2);
  const names = SPIRAL_HEADER.split(',');
  const cases = [
    // The reader's own order, a new column last: the line lacks it, or has one more.
    ['line without the new column', reshape(text, [...names, 'gc']).replace(/,7\n/, '\n'), /^line 2: gc: missing field$/],
    ['line with a field more', reshape(text, [...names, 'gc']).replace(/,7\n/, ',7,7\n'), /^line 2: too many fields$/],
    // Another order.
    ['reversed, a field short', reshape(text, [...names].reverse()).replace(/\n[^,]*,/, '\n'), /^line 2: .*(missing field|expected)/],
    ['reversed, a field more', reshape(text, [...names].reverse()).replace(/\n/, '\n9,').replace(/^[^\n]*/, [...names].reverse().join(',')), /^line 2: /],
    ['reversed, x nan', setField(reshape(text, [...names].reverse()), 'x', 'nan'), /^line 2: x: not a finite number \(nan\)$/],
    ['reversed, name mismatch', reshape(text.replace(',Point', ',Line').replace(',Triangle', ',Line'), [...names].reverse()),
      /does not match dimension/],
  ];
  for (const [name, shaped, pattern] of cases) {
    assert.throws(() => readBytes(enc(shaped)), (e) => e instanceof CsvError && pattern.test(e.message), `${name}: ${shaped.split('\n')[1]}`);
  }
});

test('accepted variants of the same file', () => {
  const { text, want } = sampleSpiral(12);
  const cases = {
    'CR LF line ends': text.replace(/\n/g, '\r\n'),
    'no final newline': text.slice(0, -1),
    'byte order mark': '\ufeff' + text,
    'trailing blank lines': text + '\n\n',
    'three exponent digits': text.replace(/e([+-])(\d\d)\b/g, 'e$10$2'),
  };
  for (const [name, variant] of Object.entries(cases)) {
    const r = readBytes(enc(variant));
    assert.doesNotThrow(() => checkSpiral(r, want), name);
  }
  // The arrays grow when the size hint was far too small.
  const r = new CsvReader(10);
  r.push(enc(text));
  checkSpiral(r.finish(), want);
});

test('numbers are decoded like strtod', () => {
  const cases = ['0', '-0.000001', '15.005000', '123456789.123456', '1e5', '-1.234567e-05',
    '6.02214076e+23', '4.9e-324', '1.7976931348623157e+308', '2.5E-3', '+3.25', '.5', '7.',
    '0.000000000000000000001234', '12345678901234567890123', '1e37', '-1e37'];
  for (const c of cases) {
    // A coordinate must stay finite as a float (and within 1e37, as these are); the amplitude
    // takes any number.
    const x = Number.isFinite(Math.fround(Number(c))) ? c : '0';
    const r = readBytes(enc(`${SPIRAL_HEADER}\n1,0,${x},0,0,0,${c},0,A,Point\n2,0,0,0,0,0,0,0,A,Point\n`));
    assert.equal(r.strands[0].position[0], Math.fround(Number(x)), c);
    assert.equal(r.strands[0].amplitude[0], Math.fround(Number(c)), c);
  }
  const special = readBytes(enc(`${SPIRAL_HEADER}\n1,0,0,0,0,0,nan,0,A,Point\n2,0,0,0,0,0,-inf,0,A,Point\n`));
  assert.ok(Number.isNaN(special.strands[0].amplitude[0]));
  assert.equal(special.strands[1].amplitude[0], -Infinity);
});

test('frames file: vertex colour from HSV, dimension, base, frame count', () => {
  const rows = [
    // frame, strand, vertex, hue, sat, val, dim, base, tetra, expected rgb
    [0, 1, 0, 0, 1, 1, 1, 'A', 0, [255, 0, 0]],
    [0, 2, 0, 120, 1, 1, 1, 'A', 0, [0, 255, 0]],
    [0, 1, 1, 240, 1, 0.5, 8, 'G', 255, [0, 0, 128]],
    [0, 2, 1, 360, 0, 1, 8, 'G', 255, [255, 255, 255]],
    [1, 1, 0, 60, 0.5, 1, 3, 'N', 17, [255, 255, 128]],
    [1, 2, 0, 300, 1, 1, 3, 'N', 17, [255, 0, 255]],
  ];
  const text = FRAMES_HEADER + '\n' + rows.map(([f, s, v, h, sa, va, d, b, t]) =>
    `${f},${s},${v},${f * 2},${v + 0.5},${-v},${f}.25,${h},${sa},${va},${d},${b},${t},0.25,0.25,0.125,0.375`).join('\n') + '\n';
  const r = readBytes(enc(text));
  assert.equal(r.kind, 'frames');
  assert.equal(r.frames, 2);
  assert.equal(r.lines, 6);
  const seen = [0, 0];
  for (const [f, s, v, , , , d, b, t, rgb] of rows) {
    const st = r.strands[s - 1], k = seen[s - 1]++;
    assert.equal(st.frame[k], f);
    assert.equal(st.index[k], v);
    assert.equal(st.code[k], d);
    assert.equal(String.fromCharCode(st.base[k]), b);
    assert.equal(st.tetramer[k], t);
    assert.deepEqual([...st.rgb.subarray(3 * k, 3 * k + 3)], rgb);
    assert.equal(st.position[3 * k + 2], f + 0.25);
  }
  const out = new Uint8Array(3);
  hsvToRgb8(30, 1, 1, out, 0);
  assert.deepEqual([...out], [255, 128, 0]);
});

test('broken files are refused with the line and field at fault', () => {
  const ok1 = '1,0,15.005000,0.005000,0.005000,0.000000,-1.605642e+00,0,A,Point';
  const ok2 = '2,0,15.500000,-0.500000,0.005000,0.000000,-1.605642e+00,0,A,Point';
  const sp = (...lines) => [SPIRAL_HEADER, ...lines].join('\n') + '\n';
  const fr = (line) => FRAMES_HEADER + '\n' + line + '\n';
  const frOk = '0,1,0,0,1,2,3,10,0.5,0.5,4,A,7,0.25,0.25,0.25,0.25';
  const cases = [
    ['empty', '', /empty/],
    ['other header', 'a,b,c\n1,2,3\n', /line 1: not a helixgen/],
    ['header with an empty column last', SPIRAL_HEADER + ',\n', /line 1: not a helixgen/],
    ['short line', sp(ok1, '2,0,1.0,2.0'), /line 3: z: missing field/],
    ['letters in a number', sp(ok1.replace('15.005000', '15.0x5'), ok2), /line 2: x: unexpected "x"/],
    ['empty number', sp(ok1.replace('15.005000', ''), ok2), /line 2: x: expected a number/],
    ['bad exponent', sp(ok1.replace('e+00', 'e+'), ok2), /line 2: amplitude: bad exponent/],
    ['strand 3', sp(ok1, ok2.replace(/^2/, '3')), /line 3: strand/],
    ['negative index', sp(ok1.replace('1,0,', '1,-4,'), ok2), /line 2: index: -4 is outside/],
    ['dimension 8', sp(ok1.replace(',0,A,Point', ',8,A,Point')), /dimension: 8 is outside 0\.\.7/],
    ['two-letter base', sp(ok1.replace(',A,', ',AT,')), /line 2: base/],
    ['name mismatch', sp(ok1.replace(',Point', ',Line')), /geometry "Line" does not match dimension 0 \(Point\)/],
    ['extra field', sp(ok1 + ',9'), /line 2: too many fields/],
    ['unequal strands', sp(ok1, ok2, ok1.replace('1,0,', '1,1,')), /strand 1 has 2 points, strand 2 has 1/],
    ['frames dimension 0', fr(frOk.replace(',4,A,', ',0,A,')), /line 2: dimension: 0 is outside 1\.\.8/],
    ['frames tetramer 256', fr(frOk.replace(',A,7,', ',A,256,')), /tetramer: 256/],
    ['frames extra field', fr(frOk + ',1'), /too many fields/],
    ['frames hue text', fr(frOk.replace(',10,', ',red,')), /hue: expected a number/],
    ['runaway line', SPIRAL_HEADER + '\n' + '1'.repeat(10000), /line too long/],
    // A coordinate that is no finite 32-bit number would leave the view blank.
    ['x nan', sp(ok1, ok2.replace('15.500000', 'nan')), /^line 3: x: not a finite number \(nan\)$/],
    ['x -nan', sp(ok1.replace('15.005000', '-nan'), ok2), /^line 2: x: not a finite number \(-nan\)$/],
    ['y inf', sp(ok1.replace('0.005000,0.005000', 'inf,0.005000'), ok2), /^line 2: y: not a finite number \(inf\)$/],
    ['z -inf', sp(ok1, ok2.replace('-0.500000,0.005000', '-0.500000,-inf')), /^line 3: z: not a finite number \(-inf\)$/],
    ['x 1e400', sp(ok1.replace('15.005000', '1e400'), ok2), /^line 2: x: not a finite number \(1e400\)$/],
    ['z INFINITY', sp(ok1.replace('0.005000,0.000000', 'INFINITY,0.000000'), ok2), /^line 2: z: not a finite number \(INFINITY\)$/],
    // A finite float the view cannot draw: from just past 1e37 in size.
    ['x beyond float', sp(ok1.replace('15.005000', '-1e39'), ok2), /^line 2: x: -1e39 is beyond the largest coordinate the view draws \(1e37 in size\)$/],
    ['y 1e38, a float', sp(ok1, ok2.replace('-0.500000,0.005000', '1e38,0.005000')), /^line 3: y: 1e38 is beyond the largest coordinate the view draws \(1e37 in size\)$/],
    ['z just past 1e37', sp(ok1.replace('0.005000,0.000000', '-1.000001e37,0.000000'), ok2), /^line 2: z: -1\.000001e37 is beyond the largest coordinate the view draws \(1e37 in size\)$/],
    ['frames x inf', fr(frOk.replace('0,1,0,0,1,', '0,1,0,0,inf,')), /^line 2: x: not a finite number \(inf\)$/],
    ['frames z nan', fr(frOk.replace(',2,3,10,', ',2,nan,10,')), /^line 2: z: not a finite number \(nan\)$/],
    ['frames y 1e400', fr(frOk.replace(',1,2,3,', ',1,1e400,3,')), /^line 2: y: not a finite number \(1e400\)$/],
  ];
  for (const [name, text, pattern] of cases) {
    for (const chunk of [3, 1 << 20]) {
      assert.throws(() => {
        const r = new CsvReader(text.length);
        const b = enc(text);
        for (let o = 0; o < b.length; o += chunk) r.push(b.subarray(o, o + chunk));
        r.finish();
      }, (e) => e instanceof CsvError && pattern.test(e.message), `${name} (chunks of ${chunk})`);
    }
  }
});

// ---- picking ----------------------------------------------------------------

function lcg(seed) {
  let s = seed >>> 0;
  return () => ((s = (s * 1664525 + 1013904223) >>> 0) / 4294967296);
}

function bruteForce(sets, o, d, k, near) {
  let best = null, bestScore = Infinity, bestDepth = Infinity;
  sets.forEach((s, si) => {
    for (let i = 0; i < s.count; i++) {
      const vx = s.position[3 * i] - o[0], vy = s.position[3 * i + 1] - o[1], vz = s.position[3 * i + 2] - o[2];
      const tp = vx * d[0] + vy * d[1] + vz * d[2];
      if (tp <= near) continue;
      const d2 = Math.max(0, vx * vx + vy * vy + vz * vz - tp * tp);
      const lim = k * tp;
      if (d2 > lim * lim) continue;
      const score = Math.sqrt(d2) / lim;
      if (score < bestScore || (score === bestScore && tp < bestDepth)) {
        bestScore = score; bestDepth = tp; best = { set: si, index: i };
      }
    }
  });
  return best;
}

function spiralSets(n, rnd) {
  const sets = [];
  for (let s = 0; s < 2; s++) {
    const position = new Float32Array(3 * n);
    for (let i = 0; i < n; i++) {
      const t = i / n, a = i * 2.399963229728653 + (s ? 0.3 : 0);
      const r = Math.max(15 * (1 - t ** 1.5), 0.5);
      position[3 * i] = r * Math.cos(a) + s * 0.5 + (rnd() - 0.5) * 0.01;
      position[3 * i + 1] = r * Math.sin(a) - s * 0.5;
      position[3 * i + 2] = 2 * Math.sin(4 * Math.PI * t) + 8 * t;
    }
    sets.push({ position, count: n });
  }
  return sets;
}

test('grid pick finds the same point as testing every point', () => {
  const rnd = lcg(6);
  const layouts = {
    spiral: spiralSets(20000, rnd),
    'flat frame': [{ position: Float32Array.from({ length: 3000 }, (_, j) => (j % 3 === 2 ? 0 : rnd() * 10)), count: 1000 }],
    'one point': [{ position: new Float32Array([1, 2, 3]), count: 1 }, { position: new Float32Array(0), count: 0 }],
  };
  for (const [name, sets] of Object.entries(layouts)) {
    const grid = new PointGrid(sets);
    let hits = 0;
    for (let q = 0; q < 300; q++) {
      // Aim from a random eye at a random point (so most rays hit), or anywhere.
      const eye = [(rnd() - 0.5) * 80, (rnd() - 0.5) * 80, (rnd() - 0.5) * 80];
      const s = sets[q % sets.length].count ? q % sets.length : 0;
      const i = Math.floor(rnd() * sets[s].count);
      const p = sets[s].position;
      let d = q % 5 === 4
        ? [rnd() - 0.5, rnd() - 0.5, rnd() - 0.5]
        : [p[3 * i] - eye[0] + (rnd() - 0.5) * 0.2, p[3 * i + 1] - eye[1], p[3 * i + 2] - eye[2]];
      const len = Math.hypot(...d);
      d = d.map((v) => v / len);
      const k = [0.0005, 0.003, 0.05][q % 3];
      const want = bruteForce(sets, eye, d, k, 0.1);
      const got = grid.pick(...eye, ...d, k, 0.1);
      assert.deepEqual(got && { set: got.set, index: got.index }, want, `${name} query ${q}`);
      if (want) hits++;
    }
    assert.ok(hits > 100, `${name}: only ${hits} of the queries hit something`);
  }
});

test('grid pick tests a small share of a large point set', () => {
  const sets = spiralSets(500000, lcg(7));
  const grid = new PointGrid(sets);
  const eye = [0, -60, 30];
  const target = [sets[0].position[3000], sets[0].position[3001], sets[0].position[3002]];
  let d = target.map((v, j) => v - eye[j]);
  const len = Math.hypot(...d);
  d = d.map((v) => v / len);
  const got = grid.pick(...eye, ...d, 0.002, 0.1);
  assert.ok(got, 'the aimed-at point is found');
  assert.deepEqual(bruteForce(sets, eye, d, 0.002, 0.1), { set: got.set, index: got.index });
  assert.ok(grid.tested < 50000, `tested ${grid.tested} of ${grid.total} points`);
});
