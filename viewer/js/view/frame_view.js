// The engine's frames drawn live, straight from its vertex records: position, HSV colour,
// dimension (as point size when asked), base, tetramer and transition row.
import { THREE, scene, fitBox, followZ, requestRender, drawnPixelRatio } from './scene.js';
import { coneScore } from './pick.js';
import { fmt } from '../io/numbers.js';

const LETTERS = 'ACGT';
// The record's layout, as the engine's host hands it over with the genome (the npm package's
// vertex_layout.js, which only the built site holds): set when frames are set up.
let VERTEX_BYTES = 0, VERTEX_WORDS = 0, VERTEX_FIELDS = null, POSITION_WORD = 0, COLOR_WORD = 0, DIMENSION_WORD = 0;
let X = 0, Y = 0, Z = 0;

function takeLayout(layout) {
  ({ VERTEX_BYTES, VERTEX_WORDS, VERTEX_FIELDS, POSITION_WORD, COLOR_WORD, DIMENSION_WORD } = layout);
  X = POSITION_WORD;
  Y = VERTEX_FIELDS.y.offset / 4;
  Z = VERTEX_FIELDS.z.offset / 4;
}

const VERTEX = `
attribute vec3 hsv;
attribute int dimension;  // the record's int32, read as an integer
uniform float size;
uniform float byDimension;
varying vec3 vColor;
vec3 hsvToRgb(vec3 c) {
  float h = mod(c.x, 360.0) / 60.0;
  float s = clamp(c.y, 0.0, 1.0), v = clamp(c.z, 0.0, 1.0);
  vec3 k = clamp(abs(mod(h + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
  return v * mix(vec3(1.0), k, s);
}
void main() {
  vColor = hsvToRgb(hsv);
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
  gl_PointSize = size * mix(1.0, 0.4 + 0.2 * float(dimension), byDimension);
}`;
const POINT_FRAGMENT = `
varying vec3 vColor;
void main() {
  vec2 d = gl_PointCoord - 0.5;
  if (dot(d, d) > 0.25) discard;
  gl_FragColor = vec4(vColor, 1.0);
}`;
const LINE_FRAGMENT = `
varying vec3 vColor;
void main() { gl_FragColor = vec4(vColor, 0.35); }`;

// {count, records: [ArrayBuffer per strand], objects: [{points, lines, floats, ints}], start,
//  length, zCenter}
let live = null;

export function liveFrame() {
  return live;
}

export function clearFrames() {
  if (!live) return;
  for (const o of live.objects) {
    for (const obj of [o.points, o.lines]) {
      scene.remove(obj);
      obj.material.dispose();
    }
    o.points.geometry.dispose();
  }
  live = null;
  requestRender();
}

// Sets up the drawing of frames of count vertices per strand for a genome of length bases, drawn
// in style (as setFrameStyle takes it, every field given), their records laid out as layout
// (vertex_layout.js's exports) says.
export function setupFrames(count, length, style, layout) {
  clearFrames();
  takeLayout(layout);
  const uniforms = () => ({ size: { value: style.size }, byDimension: { value: style.byDimension ? 1 : 0 } });
  const objects = [0, 1].map(() => {
    const floats = new Float32Array(count * VERTEX_WORDS);
    const ints = new Int32Array(floats.buffer);
    const fbuf = new THREE.InterleavedBuffer(floats, VERTEX_WORDS).setUsage(THREE.DynamicDrawUsage);
    const ibuf = new THREE.InterleavedBuffer(ints, VERTEX_WORDS).setUsage(THREE.DynamicDrawUsage);
    const geom = new THREE.BufferGeometry();
    geom.setAttribute('position', new THREE.InterleavedBufferAttribute(fbuf, 3, POSITION_WORD));
    geom.setAttribute('hsv', new THREE.InterleavedBufferAttribute(fbuf, 3, COLOR_WORD));
    geom.setAttribute('dimension', new THREE.InterleavedBufferAttribute(ibuf, 1, DIMENSION_WORD));
    const points = new THREE.Points(geom, new THREE.ShaderMaterial({
      uniforms: uniforms(), vertexShader: VERTEX, fragmentShader: POINT_FRAGMENT }));
    const lines = new THREE.Line(geom, new THREE.ShaderMaterial({
      uniforms: uniforms(), vertexShader: VERTEX, fragmentShader: LINE_FRAGMENT,
      transparent: true, depthWrite: false }));
    points.frustumCulled = lines.frustumCulled = false;  // the records move every frame
    // Sizes are in CSS pixels, as the spiral's; the drawing buffer may have more.
    points.onBeforeRender = () => {
      points.material.uniforms.size.value = live.size * drawnPixelRatio();
    };
    scene.add(lines);
    scene.add(points);
    return { points, lines, floats, ints, fbuf, ibuf };
  });
  live = { count, length, objects, records: null, start: -1, zCenter: null, size: style.size };
  setFrameStyle(style);
}

// Takes the records of one frame (strand 1 then strand 2, count each) at start.
export function drawFrame(start, buffer) {
  if (!live) return;
  const n = live.count;
  live.objects.forEach((o, k) => {
    o.floats.set(new Float32Array(buffer, k * n * VERTEX_BYTES, n * VERTEX_WORDS));
    o.fbuf.needsUpdate = true;
    o.ibuf.needsUpdate = true;
  });
  live.records = buffer;
  live.start = start;
  const f = live.objects[0].floats;
  const z = (f[Z] + f[(n - 1) * VERTEX_WORDS + Z]) / 2;
  if (live.zCenter === null) {
    const box = new THREE.Box3();
    for (const o of live.objects) {
      for (let j = 0; j < n; j++) box.expandByPoint(new THREE.Vector3(...framePointOf(o.floats, j)));
    }
    fitBox(box);
  } else {
    followZ(z - live.zCenter);  // the camera rides along, so a long run is never a needle
  }
  live.zCenter = z;
  requestRender();
}

// style: {size (pixels), byDimension, points, lines, strands: [strand 1 shown, strand 2 shown]};
// size and byDimension may be left out.
export function setFrameStyle({ size, byDimension, points, lines, strands }) {
  if (!live) return;
  if (size !== undefined) live.size = size;
  live.objects.forEach((o, k) => {
    for (const m of [o.points.material, o.lines.material]) {
      if (size !== undefined) m.uniforms.size.value = size;
      if (byDimension !== undefined) m.uniforms.byDimension.value = byDimension ? 1 : 0;
    }
    if (points !== undefined) o.points.visible = points && strands[k];
    if (lines !== undefined) o.lines.visible = lines && strands[k];
  });
  requestRender();
}

// What is drawn: points and lines shown per strand, and the point size in pixels.
export function framesDrawn() {
  if (!live) return null;
  return { points: live.objects.map((o) => o.points.visible), lines: live.objects.map((o) => o.lines.visible),
    size: live.size, byDimension: live.objects[0].points.material.uniforms.byDimension.value === 1 };
}

// The dimension of every vertex of strand 1 in the frame drawn, for the legend.
export function frameCodes() {
  if (!live || !live.records) return null;
  const ints = live.objects[0].ints;
  const codes = new Uint8Array(live.count);
  for (let j = 0; j < live.count; j++) codes[j] = ints[j * VERTEX_WORDS + DIMENSION_WORD];
  return { kind: 'live', codes, count: live.count };
}

function framePointOf(f, j) {
  const r = j * VERTEX_WORDS;
  return [f[r + X], f[r + Y], f[r + Z]];
}

// The vertex nearest the pointer's ray within its cone: {set, index} or null. A frame has a few
// hundred vertices, so every one is tested.
export function pickFrame(ray, mask) {
  if (!live || !live.records) return null;
  const { origin: o, direction: d, k, near } = ray;
  let best = null, bestScore = Infinity, bestDepth = Infinity;
  live.objects.forEach((obj, set) => {
    if (!((mask >>> set) & 1) || !obj.points.visible) return;
    const f = obj.floats;
    for (let j = 0; j < live.count; j++) {
      const [px, py, pz] = framePointOf(f, j);
      const vx = px - o.x, vy = py - o.y, vz = pz - o.z;
      const score = coneScore(vx, vy, vz, d.x, d.y, d.z, k, near);
      if (score === Infinity || score > bestScore) continue;
      const tp = vx * d.x + vy * d.y + vz * d.z;
      if (score < bestScore || tp < bestDepth) {
        bestScore = score; bestDepth = tp; best = { set, index: j };
      }
    }
  });
  return best;
}

export function framePoint(set, j) {
  return framePointOf(live.objects[set].floats, j);
}

// One vertex's record as named fields.
export function frameVertex(set, j) {
  const view = new DataView(live.records, (set * live.count + j) * VERTEX_BYTES, VERTEX_BYTES);
  const field = (name, i = 0) => {
    const { offset, type } = VERTEX_FIELDS[name];
    if (type === 'float32') return view.getFloat32(offset + 4 * i, true);
    if (type === 'int32') return view.getInt32(offset + 4 * i, true);
    return view.getUint8(offset + i);
  };
  return {
    x: field('x'), y: field('y'), z: field('z'),
    hue: field('color', 0), saturation: field('color', 1), value: field('color', 2),
    dimension: field('dimension'), base: String.fromCharCode(field('base')), tetramer: field('tetramer'),
    transition: [0, 1, 2, 3].map((i) => field('transition_row', i)),
  };
}

// The tetramer code's four letters, first base in the highest bits.
export function tetramerLetters(code) {
  return [6, 4, 2, 0].map((s) => LETTERS[(code >> s) & 3]).join('');
}

export function describeFrameVertex(set, j) {
  const v = frameVertex(set, j);
  const position = (live.start + j) % live.length;
  return [
    `position   ${fmt(position)} (start ${fmt(live.start)} + ${j})`,
    `strand     ${set + 1}`,
    `base       ${v.base}`,
    `tetramer   ${tetramerLetters(v.tetramer)} (${v.tetramer})`,
    `dimension  ${v.dimension}`,
    `next A C G T  ${v.transition.map((p) => p.toFixed(3)).join(' ')}`,
    `x, y, z    ${[v.x, v.y, v.z].map((c) => c.toFixed(4)).join(', ')}`,
  ].join('\n');
}
