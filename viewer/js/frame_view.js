// The engine's frames drawn live, straight from its 48-byte vertex records: position at bytes
// 0-11, HSV colour at 12-23, dimension at 24 (as point size when asked), base and tetramer at 28
// and 29, transition row at 32-47.
import { THREE, scene, fitBox, followZ, requestRender, marker } from './scene.js';

export const RECORD_BYTES = 48;
const FLOATS = RECORD_BYTES / 4;
const LETTERS = 'ACGT';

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
  marker.visible = false;
  requestRender();
}

// Sets up the drawing of frames of count vertices per strand for a genome of length bases.
export function setupFrames(count, length, { size, byDimension }) {
  clearFrames();
  const uniforms = () => ({ size: { value: size * window.devicePixelRatio }, byDimension: { value: byDimension ? 1 : 0 } });
  const objects = [0, 1].map(() => {
    const floats = new Float32Array(count * FLOATS);
    const ints = new Int32Array(floats.buffer);
    const fbuf = new THREE.InterleavedBuffer(floats, FLOATS).setUsage(THREE.DynamicDrawUsage);
    const ibuf = new THREE.InterleavedBuffer(ints, FLOATS).setUsage(THREE.DynamicDrawUsage);
    const geom = new THREE.BufferGeometry();
    geom.setAttribute('position', new THREE.InterleavedBufferAttribute(fbuf, 3, 0));
    geom.setAttribute('hsv', new THREE.InterleavedBufferAttribute(fbuf, 3, 3));
    geom.setAttribute('dimension', new THREE.InterleavedBufferAttribute(ibuf, 1, 6));
    const points = new THREE.Points(geom, new THREE.ShaderMaterial({
      uniforms: uniforms(), vertexShader: VERTEX, fragmentShader: POINT_FRAGMENT }));
    const lines = new THREE.Line(geom, new THREE.ShaderMaterial({
      uniforms: uniforms(), vertexShader: VERTEX, fragmentShader: LINE_FRAGMENT,
      transparent: true, depthWrite: false }));
    points.frustumCulled = lines.frustumCulled = false;  // the records move every frame
    scene.add(lines);
    scene.add(points);
    return { points, lines, floats, ints, fbuf, ibuf };
  });
  live = { count, length, objects, records: null, start: -1, zCenter: null };
}

// Takes the records of one frame (strand 1 then strand 2, count each) at start.
export function drawFrame(start, buffer) {
  if (!live) return;
  const n = live.count;
  live.objects.forEach((o, k) => {
    o.floats.set(new Float32Array(buffer, k * n * RECORD_BYTES, n * FLOATS));
    o.fbuf.needsUpdate = true;
    o.ibuf.needsUpdate = true;
  });
  live.records = buffer;
  live.start = start;
  const f = live.objects[0].floats;
  const z = (f[2] + f[(n - 1) * FLOATS + 2]) / 2;
  if (live.zCenter === null) {
    const box = new THREE.Box3();
    for (const o of live.objects) {
      for (let j = 0; j < n; j++) box.expandByPoint(new THREE.Vector3(o.floats[j * FLOATS], o.floats[j * FLOATS + 1], o.floats[j * FLOATS + 2]));
    }
    fitBox(box);
  } else {
    followZ(z - live.zCenter);  // the camera rides along, so a long run is never a needle
  }
  live.zCenter = z;
  if (marker.visible) marker.visible = false;
  requestRender();
}

export function setFrameStyle({ size, byDimension, points, lines, strands }) {
  if (!live) return;
  live.objects.forEach((o, k) => {
    for (const m of [o.points.material, o.lines.material]) {
      if (size !== undefined) m.uniforms.size.value = size * window.devicePixelRatio;
      if (byDimension !== undefined) m.uniforms.byDimension.value = byDimension ? 1 : 0;
    }
    if (points !== undefined) o.points.visible = points && strands[k];
    if (lines !== undefined) o.lines.visible = lines && strands[k];
  });
  requestRender();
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
      const vx = f[j * FLOATS] - o.x, vy = f[j * FLOATS + 1] - o.y, vz = f[j * FLOATS + 2] - o.z;
      const tp = vx * d.x + vy * d.y + vz * d.z;
      if (tp <= near) continue;
      const d2 = Math.max(0, vx * vx + vy * vy + vz * vz - tp * tp);
      const lim = k * tp;
      if (d2 > lim * lim) continue;
      const score = Math.sqrt(d2) / lim;
      if (score < bestScore || (score === bestScore && tp < bestDepth)) {
        bestScore = score; bestDepth = tp; best = { set, index: j };
      }
    }
  });
  return best;
}

export function framePoint(set, j) {
  const f = live.objects[set].floats;
  return [f[j * FLOATS], f[j * FLOATS + 1], f[j * FLOATS + 2]];
}

// One vertex's record as named fields.
export function frameVertex(set, j) {
  const off = (set * live.count + j) * RECORD_BYTES;
  const view = new DataView(live.records, off, RECORD_BYTES);
  const f = (o) => view.getFloat32(o, true);
  return {
    x: f(0), y: f(4), z: f(8), hue: f(12), saturation: f(16), value: f(20),
    dimension: view.getInt32(24, true), base: String.fromCharCode(view.getUint8(28)),
    tetramer: view.getUint8(29), transition: [f(32), f(36), f(40), f(44)],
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
    `position   ${position.toLocaleString('en-US')} (start ${live.start.toLocaleString('en-US')} + ${j})`,
    `strand     ${set + 1}`,
    `base       ${v.base}`,
    `tetramer   ${tetramerLetters(v.tetramer)} (${v.tetramer})`,
    `dimension  ${v.dimension}`,
    `next A C G T  ${v.transition.map((p) => p.toFixed(3)).join(' ')}`,
    `x, y, z    ${[v.x, v.y, v.z].map((c) => c.toFixed(4)).join(', ')}`,
  ].join('\n');
}
