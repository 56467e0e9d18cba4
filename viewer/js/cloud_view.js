// The view of a whole point set: a helixgen spiral (from its CSV or computed on the page) or the
// frames of a velkor_host CSV, both strands as points and lines.
import { THREE, scene, fitBox, requestRender, marker } from './scene.js';
import { GEOMETRY_NAMES, GEOMETRY_RGB } from './csv.js';
import { drawLegend } from './legend.js';
import { PointGrid } from './pick.js';

const $ = (id) => document.getElementById(id);

// Above this many points per strand the lines start hidden: millions of chords only veil the
// points, and cost a weak GPU dearly.
const LINES_BY_DEFAULT_UP_TO = 1_000_000;

// {kind, strands, objects: [{points, lines}], grid}
let current = null;

export function cloudData() {
  return current;
}

export function clearCloud() {
  if (!current) return;
  for (const o of current.objects) {
    for (const obj of [o.points, o.lines]) {
      scene.remove(obj);
      obj.geometry.dispose();
      obj.material.dispose();
    }
  }
  current = null;
  marker.visible = false;
  requestRender();
}

// data: {kind: 'spiral' | 'frames', strands: [two strands as csv.js gives them]}; a strand may
// bring its colours (rgb) and its bounds (min, max: [x, y, z]) already worked out.
export function showCloud(data) {
  clearCloud();
  const lut = GEOMETRY_RGB;
  const objects = [];
  const most = Math.max(data.strands[0].count, data.strands[1].count);
  const size = most <= 50_000 ? 3 : most <= 1_000_000 ? 2 : 1;
  $('point-size').value = String(size);
  $('show-lines').checked = most <= LINES_BY_DEFAULT_UP_TO;
  data.strands.forEach((s) => {
    let rgb = s.rgb;
    if (!rgb) {
      rgb = new Uint8Array(3 * s.count);
      for (let i = 0; i < s.count; i++) {
        const c = lut[s.code[i]];
        rgb[3 * i] = c[0]; rgb[3 * i + 1] = c[1]; rgb[3 * i + 2] = c[2];
      }
    }
    const geom = new THREE.BufferGeometry();
    geom.setAttribute('position', new THREE.BufferAttribute(s.position, 3));
    geom.setAttribute('color', new THREE.BufferAttribute(rgb, 3, true));
    if (s.min && s.count) {
      geom.boundingBox = new THREE.Box3(new THREE.Vector3(...s.min), new THREE.Vector3(...s.max));
      geom.boundingSphere = geom.boundingBox.getBoundingSphere(new THREE.Sphere());
    } else {
      geom.computeBoundingSphere();
    }
    const points = new THREE.Points(geom, new THREE.PointsMaterial({
      size, sizeAttenuation: false, vertexColors: true }));
    // Consecutive points lie a golden angle apart, so the lines are chords across the spiral;
    // they fade as their number grows so they do not hide the points.
    const lineMaterial = new THREE.LineBasicMaterial({ vertexColors: true, transparent: true,
      opacity: Math.min(0.3, Math.max(0.04, 8 / Math.sqrt(Math.max(1, s.count)))), depthWrite: false });
    let lines;
    if (data.kind === 'spiral') {
      lines = new THREE.Line(geom, lineMaterial);
    } else {
      // Join consecutive vertices of the same frame only.
      const idx = new Uint32Array(Math.max(0, 2 * (s.count - 1)));
      let m = 0;
      for (let i = 0; i + 1 < s.count; i++) {
        if (s.frame[i + 1] === s.frame[i] && s.index[i + 1] === s.index[i] + 1) {
          idx[m++] = i; idx[m++] = i + 1;
        }
      }
      const lgeom = new THREE.BufferGeometry();
      lgeom.setAttribute('position', geom.getAttribute('position'));
      lgeom.setAttribute('color', geom.getAttribute('color'));
      lgeom.setIndex(new THREE.BufferAttribute(idx.subarray(0, m), 1));
      lgeom.boundingSphere = geom.boundingSphere;
      lines = new THREE.LineSegments(lgeom, lineMaterial);
    }
    scene.add(lines);
    scene.add(points);
    objects.push({ points, lines });
  });
  current = { kind: data.kind, strands: data.strands, objects, grid: null };
  applyCloudVisibility();
  drawLegend(data.kind, data.strands[0].code, data.strands[0].count);
  fitCloud();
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
    if (o.points.geometry.attributes.position.count) {
      if (!o.points.geometry.boundingBox) o.points.geometry.computeBoundingBox();
      box.union(o.points.geometry.boundingBox);
    }
  }
  fitBox(box);
}

export function applyCloudVisibility() {
  if (!current) return;
  const pts = $('show-points').checked, lns = $('show-lines').checked;
  const strandOn = [$('show-strand1').checked, $('show-strand2').checked];
  current.objects.forEach((o, k) => {
    o.points.visible = pts && strandOn[k];
    o.lines.visible = lns && strandOn[k];
  });
  requestRender();
}

export function setCloudPointSize(size) {
  if (current) for (const o of current.objects) o.points.material.size = size;
  requestRender();
}

// The point nearest the pointer's ray: {set, index} or null.
export function pickCloud(ray, mask) {
  if (!current || !current.grid) return null;
  const { origin: o, direction: d } = ray;
  return current.grid.pick(o.x, o.y, o.z, d.x, d.y, d.z, ray.k, ray.near, mask);
}

export function cloudPoint(set, i) {
  const p = current.strands[set].position;
  return [p[3 * i], p[3 * i + 1], p[3 * i + 2]];
}

// C's %.6e: six decimals and at least two exponent digits.
function exp6(v) {
  if (!Number.isFinite(v)) return String(v);
  const [m, e] = v.toExponential(6).split('e');
  const sign = e[0] === '-' ? '-' : '+';
  return `${m}e${sign}${e.replace(/^[+-]/, '').padStart(2, '0')}`;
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
