// The points saved as models (viewer/js/view/model_export.js), read back by small readers of the
// two formats written here: the PLY's header and records, the GLB's chunks, JSON and accessors.
// The many-point case is helixgen's own lambda phage spiral, held to its CSV line by line.
//   HELIXGEN_PATH  the native generator (default build/generator/helixgen)
//   VIZ_OUT        where its CSV goes (default build/viz)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT } from './browser.mjs';
import { namedRows } from './declared_formats.mjs';
import { readBytes } from '../../viewer/js/io/csv.js';
import { GEOMETRY_RGB } from '../../viewer/js/io/geometry_table.js';
import { GLTFLoader } from '../../viewer/node_modules/three/examples/jsm/loaders/GLTFLoader.js';
import { PLYLoader } from '../../viewer/node_modules/three/examples/jsm/loaders/PLYLoader.js';
import { plyBlob, glbBlob, PLY_TYPE, GLB_TYPE } from '../../viewer/js/view/model_export.js';

const HELIXGEN_PATH = process.env.HELIXGEN_PATH || join(ROOT, 'build', 'generator', 'helixgen');
const OUT = process.env.VIZ_OUT || join(ROOT, 'build', 'viz');
const LAMBDA = join(ROOT, 'data', 'lambda_phage.fasta');

// ---- readers ----------------------------------------------------------------------------------

// {comments, count, properties: [[type, name]], vertices: [[x, y, z, r, g, b]]}
function readPly(bytes) {
  // Latin-1 keeps one character a byte, so the header's end is found at its byte offset.
  const end = new TextDecoder('latin1').decode(bytes.subarray(0, 4096)).indexOf('\nend_header\n');
  assert.ok(end > 0, 'the header ends');
  const lines = new TextDecoder().decode(bytes.subarray(0, end)).split('\n');
  assert.equal(lines[0], 'ply');
  assert.equal(lines[1], 'format binary_little_endian 1.0');
  const comments = [], properties = [];
  let count = -1;
  for (const l of lines.slice(2)) {
    const w = l.split(' ');
    if (w[0] === 'comment') comments.push(l.slice(8));
    else if (w[0] === 'element') { assert.equal(w[1], 'vertex'); count = Number(w[2]); }
    else if (w[0] === 'property') properties.push([w[1], w[2]]);
    else assert.fail(`unexpected header line "${l}"`);
  }
  const body = end + '\nend_header\n'.length;
  assert.equal(bytes.length - body, 15 * count, 'the body is 15 bytes a vertex');
  const dv = new DataView(bytes.buffer, bytes.byteOffset + body);
  const vertex = (i) => [0, 4, 8].map((o) => dv.getFloat32(15 * i + o, true))
    .concat([12, 13, 14].map((o) => dv.getUint8(15 * i + o)));
  return { comments, count, properties, vertex };
}

// {json, accessor(i) -> {def, element(j)}, buffer}
function readGlb(buffer) {
  const dv = new DataView(buffer);
  assert.equal(dv.getUint32(0, true), 0x46546c67, 'magic glTF');
  assert.equal(dv.getUint32(4, true), 2);
  assert.equal(dv.getUint32(8, true), buffer.byteLength);
  const jsonLength = dv.getUint32(12, true);
  assert.equal(dv.getUint32(16, true), 0x4e4f534a, 'JSON chunk first');
  const json = JSON.parse(new TextDecoder().decode(new Uint8Array(buffer, 20, jsonLength)));
  let bin = null;
  if (20 + jsonLength < buffer.byteLength) {
    const at = 20 + jsonLength;
    assert.equal(dv.getUint32(at + 4, true), 0x004e4942, 'BIN chunk second');
    bin = new DataView(buffer, at + 8, dv.getUint32(at, true));
  }
  const SIZE = { 5121: 1, 5126: 4 };
  const accessor = (i) => {
    const def = json.accessors[i];
    const view = json.bufferViews[def.bufferView];
    const comps = { SCALAR: 1, VEC3: 3 }[def.type];
    const stride = view.byteStride || comps * SIZE[def.componentType];
    const element = (j) => Array.from({ length: comps }, (_, c) => {
      const o = view.byteOffset + (def.byteOffset || 0) + j * stride + c * SIZE[def.componentType];
      return def.componentType === 5126 ? bin.getFloat32(o, true) : bin.getUint8(o);
    });
    return { def, element };
  };
  return { json, accessor, buffer };
}

// ---- cases ------------------------------------------------------------------------------------

// The spiral as the page holds it after reading helixgen's CSV (csv.js), coloured by geometry;
// and the CSV's own lines, split here, for the expected values.
function lambdaCase() {
  mkdirSync(OUT, { recursive: true });
  const csv = join(OUT, 'keep_models_lambda.csv');
  execFileSync(HELIXGEN_PATH, [LAMBDA, '48502', csv], { stdio: 'ignore' });
  const bytes = readFileSync(csv);
  const { strands } = readBytes(new Uint8Array(bytes));
  const parts = strands.map((s) => {
    const color = new Uint8Array(3 * s.count);
    for (let i = 0; i < s.count; i++) color.set(GEOMETRY_RGB[s.code[i]], 3 * i);
    return { position: s.position, color };
  });
  // The CSV goes base by base, strand 1 then 2; the model strand by strand, each by index.
  const rows = namedRows(bytes.toString('latin1'))
    .sort((a, b) => Number(a.strand) - Number(b.strand) || Number(a.index) - Number(b.index));
  assert.equal(rows.length, 2 * 48502);
  const points = rows.map((f) => ({ xyz: [f.x, f.y, f.z].map((v) => Math.fround(Number(v))),
    rgb: GEOMETRY_RGB[Number(f.dimension)] }));
  return { name: 'Enterobacteria phage lambda', parts, points };
}

// Expected points from parts given as plain numbers.
function plainCase(name, parts) {
  const points = [];
  for (const p of parts) {
    for (let i = 0; i < p.position.length / 3; i++) {
      const rgb = [0, 1, 2].map((c) => p.color instanceof Uint8Array ? p.color[3 * i + c]
        : Math.round(Math.min(1, Math.max(0, p.color[3 * i + c])) * 255));
      points.push({ xyz: [0, 1, 2].map((c) => Math.fround(p.position[3 * i + c])), rgb });
    }
  }
  return { name, parts, points };
}

const CASES = [
  { label: 'empty cloud', make: () => plainCase('empty', [
    { position: new Float32Array(0), color: new Uint8Array(0) },
    { position: new Float32Array(0), color: new Uint8Array(0) }]) },
  { label: 'one point, float colours held to 0..1', make: () => plainCase('one', [
    { position: new Float32Array([1.5, -2.25, 1e-7]), color: new Float32Array([0.5, 1.7, -0.2]) }]) },
  { label: 'odd name characters', make: () => plainCase('a\nend_header\r\n"ü/\\\t<é>', [
    { position: new Float32Array([0, 0, 0, 3, 4, 5]), color: new Uint8Array([1, 2, 3, 250, 251, 252]) }]) },
  { label: 'lambda phage, both strands, against helixgen\'s CSV', make: lambdaCase },
];

// Indices worth a look: the ends, strand 2's first point and a middle one.
function probes(n) {
  return [...new Set([0, 1, Math.floor(n / 2), Math.floor(n / 2) + 1, Math.floor(n / 3), n - 1])]
    .filter((i) => i >= 0 && i < n);
}

for (const c of CASES) {
  test(`PLY: ${c.label}`, async () => {
    const { name, parts, points } = c.make();
    const blob = plyBlob(parts, name);
    assert.equal(blob.type, PLY_TYPE);
    const ply = readPly(new Uint8Array(await blob.arrayBuffer()));
    assert.equal(ply.count, points.length);
    assert.deepEqual(ply.properties, [['float', 'x'], ['float', 'y'], ['float', 'z'],
      ['uchar', 'red'], ['uchar', 'green'], ['uchar', 'blue']]);
    assert.deepEqual(ply.comments, [name.replace(/[\u0000-\u001f]/g, ' ').trim()]);
    for (const i of probes(points.length)) {
      assert.deepEqual(ply.vertex(i), [...points[i].xyz, ...points[i].rgb], `vertex ${i}`);
    }
    // three.js's own reader finds the same points.
    const geom = new PLYLoader().parse(await blob.arrayBuffer());
    assert.equal(geom.attributes.position.count, points.length);
    for (const i of probes(points.length)) {
      assert.deepEqual(Array.from(geom.attributes.position.array.subarray(3 * i, 3 * i + 3)), points[i].xyz);
    }
  });

  test(`GLB: ${c.label}`, async () => {
    const { name, parts, points } = c.make();
    const blob = glbBlob(parts, name);
    assert.equal(blob.type, GLB_TYPE);
    const glb = readGlb(await blob.arrayBuffer());
    const { json } = glb;
    assert.equal(json.scenes[json.scene ?? 0].nodes.length, 1);
    const root = json.nodes[json.scenes[json.scene ?? 0].nodes[0]];
    assert.equal(root.name, name);
    const kept = parts.map((p, k) => ({ p, k })).filter(({ p }) => p.position.length > 0);
    assert.equal((root.children || []).length, kept.length, 'one node per part with points');
    let first = 0;
    kept.forEach(({ p, k }, j) => {
      const node = json.nodes[root.children[j]];
      assert.equal(node.name, `strand ${k + 1}`);
      const prim = json.meshes[node.mesh].primitives[0];
      assert.equal(prim.mode, 0, 'points');
      const pos = glb.accessor(prim.attributes.POSITION), col = glb.accessor(prim.attributes.COLOR_0);
      const n = p.position.length / 3;
      assert.equal(pos.def.count, n);
      assert.equal(col.def.count, n);
      const mine = points.slice(first, first + n);
      for (let a = 0; a < 3; a++) {
        assert.equal(pos.def.min[a], Math.min(...mine.map((q) => q.xyz[a])), `min ${a}`);
        assert.equal(pos.def.max[a], Math.max(...mine.map((q) => q.xyz[a])), `max ${a}`);
      }
      for (const i of probes(n)) {
        assert.deepEqual(pos.element(i), mine[i].xyz, `position ${i}`);
        const rgb = col.element(i);
        if (col.def.componentType === 5121) assert.deepEqual(rgb, mine[i].rgb, `colour ${i}`);
        else assert.deepEqual(rgb.map((v) => Math.round(Math.min(1, Math.max(0, v)) * 255)), mine[i].rgb);
      }
      first += n;
    });
    // three.js's own reader finds a node of points per strand, with its points.
    const gltf = await new Promise((resolve, reject) => new GLTFLoader().parse(
      glb.buffer, '', resolve, reject));
    const found = [];
    gltf.scene.traverse((o) => { if (o.isPoints) found.push(o.geometry.attributes.position.count); });
    assert.deepEqual(found, kept.map(({ p }) => p.position.length / 3));
  });
}
