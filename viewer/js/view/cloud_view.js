// The view of a whole point set: a helixgen spiral (from its CSV or computed on the page) or the
// frames of a velkor_host CSV, both strands as points and lines. Every set is drawn in a shuffled
// order a part at a time (scene.js), so a turn of the view shows an evenly spread share at once
// and the rest follows while it rests; picking always looks at every point (pick.js).
import { THREE, scene, fitBox, requestRender, addLayer, removeLayer } from './scene.js';
import { GEOMETRY_NAMES, GEOMETRY_RGB } from '../io/geometry_table.js';
import { PointGrid } from './pick.js';
import { shuffledOrder, shuffledSegments } from './draw_order.js';
import { setHoverSource } from './hover.js';

// Above this many points per strand the lines start hidden: millions of chords only veil the
// points, and cost a weak GPU dearly.
export const LINES_BY_DEFAULT_UP_TO = 1_000_000;

// {kind, strands, objects: [{points, lines, pointLayer, lineLayer}], grid, size}
let current = null;

export function cloudData() {
  return current;
}

function dispose(obj) {
  scene.remove(obj);
  obj.geometry.dispose();
  obj.material.dispose();
}

export function clearCloud() {
  if (!current) return;
  for (const o of current.objects) {
    removeLayer(o.pointLayer);
    dispose(o.points);
    if (o.lines) { removeLayer(o.lineLayer); dispose(o.lines); }
  }
  current = null;
  requestRender();
}

// The point size (pixels) and whether lines show, as a set of this size starts.
export function cloudDefaults(data) {
  const most = Math.max(data.strands[0].count, data.strands[1].count);
  return { size: most <= 50_000 ? 3 : most <= 1_000_000 ? 2 : 1, lines: most <= LINES_BY_DEFAULT_UP_TO };
}

// data: {kind: 'spiral' | 'frames', strands: [two strands as csv.js gives them]}; a strand may
// bring its colours (rgb) and its bounds (min, max: [x, y, z]) already worked out. style: as
// setCloudStyle takes it.
export function showCloud(data, style) {
  clearCloud();
  const orders = new Map();  // one shuffle per count, shared by strands of the same size
  const objects = data.strands.map((s) => {
    const rgb = s.rgb || colours(s);
    const geom = new THREE.BufferGeometry();
    geom.setAttribute('position', new THREE.BufferAttribute(s.position, 3));
    geom.setAttribute('color', new THREE.BufferAttribute(rgb, 3, true));
    if (!orders.has(s.count)) orders.set(s.count, new THREE.BufferAttribute(shuffledOrder(s.count), 1));
    geom.setIndex(orders.get(s.count));
    if (s.min && s.count) {
      geom.boundingBox = new THREE.Box3(new THREE.Vector3(...s.min), new THREE.Vector3(...s.max));
    } else {
      geom.computeBoundingBox();
    }
    geom.boundingSphere = geom.boundingBox.getBoundingSphere(new THREE.Sphere());
    const points = new THREE.Points(geom, new THREE.PointsMaterial({
      size: style.size, sizeAttenuation: false, vertexColors: true }));
    scene.add(points);
    return { points, lines: null, pointLayer: addLayer(points, s.count), lineLayer: null };
  });
  current = { kind: data.kind, strands: data.strands, objects, grid: null, size: style.size, own: [] };
  setCloudStyle(style);
  fitCloud();
}

function colours(s) {
  const rgb = new Uint8Array(3 * s.count);
  for (let i = 0; i < s.count; i++) {
    const c = GEOMETRY_RGB[s.code[i]];
    rgb[3 * i] = c[0]; rgb[3 * i + 1] = c[1]; rgb[3 * i + 2] = c[2];
  }
  return rgb;
}

// Colours the points (and lines) of each strand by rgbs[k] (3 bytes a point), or by their own
// colours again when rgbs is null. The own colours are kept aside the first time they are changed.
export function recolourCloud(rgbs) {
  if (!current) return;
  current.objects.forEach((o, k) => {
    const attribute = o.points.geometry.getAttribute('color');
    if (!rgbs && !current.own[k]) return;
    if (!current.own[k]) current.own[k] = attribute.array.slice();
    attribute.array.set(rgbs ? rgbs[k] : current.own[k]);
    attribute.needsUpdate = true;
  });
  requestRender();
}

// The points as they are coloured now, for a 3D model: [{position, color, name}] per strand.
export function cloudParts() {
  if (!current) return [];
  return current.strands.map((s, k) => ({ position: s.position.subarray(0, 3 * s.count),
    color: current.objects[k].points.geometry.getAttribute('color').array.subarray(0, 3 * s.count), name: `strand ${k + 1}` }));
}

// The lines of strand k, made the first time they are shown.
function linesOf(k) {
  const o = current.objects[k];
  if (o.lines) return o.lines;
  const s = current.strands[k];
  let idx;
  if (current.kind === 'spiral') {
    // Consecutive points lie a golden angle apart, so the lines are chords across the spiral.
    idx = shuffledSegments((i) => i, (i) => i + 1, Math.max(0, s.count - 1));
  } else {
    // Consecutive vertices of the same frame only.
    const starts = [];
    for (let i = 0; i + 1 < s.count; i++) {
      if (s.frame[i + 1] === s.frame[i] && s.index[i + 1] === s.index[i] + 1) starts.push(i);
    }
    idx = shuffledSegments((m) => starts[m], (m) => starts[m] + 1, starts.length);
  }
  const pg = o.points.geometry;
  const geom = new THREE.BufferGeometry();
  geom.setAttribute('position', pg.getAttribute('position'));
  geom.setAttribute('color', pg.getAttribute('color'));
  geom.setIndex(new THREE.BufferAttribute(idx, 1));
  geom.boundingBox = pg.boundingBox;
  geom.boundingSphere = pg.boundingSphere;
  // They fade as their number grows so they do not hide the points.
  const material = new THREE.LineBasicMaterial({ vertexColors: true, transparent: true,
    opacity: Math.min(0.3, Math.max(0.04, 8 / Math.sqrt(Math.max(1, s.count)))), depthWrite: false });
  o.lines = new THREE.LineSegments(geom, material);
  o.lines.visible = false;
  scene.add(o.lines);
  o.lineLayer = addLayer(o.lines, idx.length, 2);
  return o.lines;
}

// The hover index is built after the first picture is on screen; resolves when it is ready.
export function buildCloudIndex() {
  const mine = current;
  return new Promise((resolve) => setTimeout(() => {
    if (mine && current === mine) mine.grid = new PointGrid(mine.strands);
    resolve(Boolean(mine && current === mine));
  }, 0));
}

export function fitCloud() {
  const box = new THREE.Box3();
  if (current) for (const o of current.objects) {
    if (o.points.geometry.attributes.position.count) box.union(o.points.geometry.boundingBox);
  }
  fitBox(box);
}

// style: {points, lines, strands: [strand 1 shown, strand 2 shown], size (pixels)}; fields left
// out stay as they are.
export function setCloudStyle({ points, lines, strands, size }) {
  if (!current) return;
  current.objects.forEach((o, k) => {
    if (points !== undefined) o.points.visible = points && strands[k];
    if (lines !== undefined) {
      const on = lines && strands[k];
      if (on) linesOf(k).visible = true; else if (o.lines) o.lines.visible = false;
    }
    if (size !== undefined) o.points.material.size = size;
  });
  if (size !== undefined) current.size = size;
  requestRender();
}

// What is drawn: points and lines shown per strand, and the point size in pixels.
export function cloudDrawn() {
  if (!current) return null;
  return { points: current.objects.map((o) => o.points.visible),
    lines: current.objects.map((o) => Boolean(o.lines && o.lines.visible)), size: current.size };
}

// The point nearest the pointer's ray: {set, index} or null.
export function pickCloud(ray, mask) {
  if (!current || !current.grid) return null;
  const { origin: o, direction: d } = ray;
  for (let k = 0; k < 2; k++) if (!current.objects[k].points.visible) mask &= ~(1 << k);
  return current.grid.pick(o.x, o.y, o.z, d.x, d.y, d.z, ray.k, ray.near, mask);
}

export function cloudPoint(set, i) {
  const p = current.strands[set].position;
  return [p[3 * i], p[3 * i + 1], p[3 * i + 2]];
}

// The codes the legend counts: strand 1's geometry (spiral) or dimension (frames) per point.
export function cloudCodes() {
  return current ? { kind: current.kind, codes: current.strands[0].code, count: current.strands[0].count } : null;
}

// C's %.6e: six decimals and at least two exponent digits.
function exp6(v) {
  if (!Number.isFinite(v)) return String(v);
  const [m, e] = v.toExponential(6).split('e');
  const sign = e[0] === '-' ? '-' : '+';
  return `${m}e${sign}${e.replace(/^[+-]/, '').padStart(2, '0')}`;
}

// The base index of point i of a spiral (its index column), or -1 for a frames CSV.
export function cloudBase(set, i) {
  if (current.kind !== 'spiral') return -1;
  const s = current.strands[set];
  return s.index ? s.index[i] : i;
}

export function describeCloud(set, i) {
  const s = current.strands[set];
  const xyz = [0, 1, 2].map((j) => s.position[3 * i + j].toFixed(4)).join(', ');
  const base = String.fromCharCode(s.base[i]);
  if (current.kind === 'spiral') {
    return [
      `index      ${s.index ? s.index[i] : i}`,
      `strand     ${set + 1}`,
      `base       ${base}`,
      `geometry   ${GEOMETRY_NAMES[s.code[i]]} (${s.code[i]})`,
      `amplitude  ${exp6(s.amplitude[i])}`,
      `x, y, z    ${xyz}`,
    ].join('\n');
  }
  const c = s.rgb.subarray(3 * i, 3 * i + 3);
  return [
    `frame      ${s.frame[i]}`,
    `vertex     ${s.index[i]}`,
    `strand     ${set + 1}`,
    `base       ${base}`,
    `dimension  ${s.code[i]}`,
    `tetramer   ${s.tetramer[i]}`,
    `colour     rgb(${c[0]}, ${c[1]}, ${c[2]})`,
    `x, y, z    ${xyz}`,
  ].join('\n');
}

// The hover read-out and the picking follow the cloud drawn.
export function useCloudHover() {
  setHoverSource({ pick: pickCloud, point: cloudPoint, describe: describeCloud,
    enabled: () => Boolean(cloudData()), baseOf: cloudBase });
}
