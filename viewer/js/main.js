// The viewer page: opens a spiral or frames CSV, draws both strands as points and
// lines, and reads out the point under the pointer.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';

import { readBlob, readBytes, CsvError, GEOMETRY_NAMES } from './csv.js';
import { PointGrid } from './pick.js';

// One colour per geometry index; tools/plot_spiral.py uses the same eight.
export const GEOMETRY_COLORS = [
  '#1f77b4', '#ff7f0e', '#2ca02c', '#d62728', '#9467bd', '#8c564b', '#e377c2', '#17becf',
];
const PICK_RADIUS_PX = 6;

const $ = (id) => document.getElementById(id);
const view = $('view');
const statusEl = $('status');
const progressEl = $('progress');
const legendEl = $('legend');
const readoutEl = $('readout');

// ---- scene ------------------------------------------------------------------

const renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
renderer.setClearColor(0x101418, 1);
view.appendChild(renderer.domElement);

const scene = new THREE.Scene();
const camera = new THREE.PerspectiveCamera(50, 1, 0.01, 1000);
camera.up.set(0, 0, 1);  // the spiral climbs along z
camera.position.set(0, -40, 25);
const controls = new OrbitControls(camera, renderer.domElement);
controls.addEventListener('change', requestRender);

const marker = new THREE.Points(
  new THREE.BufferGeometry().setAttribute('position', new THREE.Float32BufferAttribute([0, 0, 0], 3)),
  new THREE.PointsMaterial({ color: 0xffffff, size: 12, sizeAttenuation: false, transparent: true,
    opacity: 0.9, depthTest: false, map: ringTexture(), alphaTest: 0.1 }));
marker.visible = false;
marker.renderOrder = 10;
scene.add(marker);

let renderQueued = false;
function requestRender() {
  if (renderQueued) return;
  renderQueued = true;
  requestAnimationFrame(() => {
    renderQueued = false;
    renderer.render(scene, camera);
  });
}

function resize() {
  const w = Math.max(1, view.clientWidth), h = Math.max(1, view.clientHeight);
  renderer.setSize(w, h, false);
  camera.aspect = w / h;
  camera.updateProjectionMatrix();
  requestRender();
}
new ResizeObserver(resize).observe(view);
resize();

function ringTexture() {
  const c = document.createElement('canvas');
  c.width = c.height = 64;
  const g = c.getContext('2d');
  g.strokeStyle = '#fff';
  g.lineWidth = 8;
  g.beginPath();
  g.arc(32, 32, 26, 0, 2 * Math.PI);
  g.stroke();
  return new THREE.CanvasTexture(c);
}

// ---- loaded data --------------------------------------------------------------

// What is shown now: {kind, name, strands: [data from csv.js], objects: [{points, lines}], grid}
let current = null;
let generation = 0;

const state = {
  ready: false, loading: false, kind: null, name: null, points: 0, perStrand: [0, 0],
  frames: 0, error: null, loadMs: 0, pickReady: false,
};
window.viewerState = state;

function setStatus(text, isError = false) {
  statusEl.textContent = text;
  statusEl.classList.toggle('error', isError);
}

function fmt(n) {
  return n.toLocaleString('en-US');
}

function clearScene() {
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
  readoutEl.textContent = '';
}

// Loads a File or Blob (name taken from it); resolves when drawn or failed.
async function loadFile(file) {
  return load(file.name || 'file', (onProgress) => readBlob(file, onProgress), file.size);
}

// Loads CSV text handed over directly (tests, or a paste).
async function loadText(text, name = 'text') {
  const bytes = new TextEncoder().encode(text);
  return load(name, async () => readBytes(bytes), bytes.length);
}

async function load(name, read, size) {
  const gen = ++generation;
  const t0 = performance.now();
  Object.assign(state, { ready: false, loading: true, error: null, name, kind: null,
    points: 0, perStrand: [0, 0], frames: 0, pickReady: false });
  setStatus(`Reading ${name}…`);
  progressEl.hidden = false;
  progressEl.value = 0;
  $('controls').disabled = true;
  try {
    const data = await read(async (done, total) => {
      if (gen !== generation) throw new Error('superseded');
      progressEl.value = total ? done / total : 0;
      setStatus(`Reading ${name}: ${(done / 1e6).toFixed(0)} of ${(total / 1e6).toFixed(0)} MB`);
    });
    if (gen !== generation) return state;
    setStatus(`Drawing ${fmt(data.lines)} points…`);
    await nextFrame();
    clearScene();
    show(name, data);
    const ms = performance.now() - t0;
    const [a, b] = data.strands;
    Object.assign(state, { ready: true, loading: false, kind: data.kind, points: a.count + b.count,
      perStrand: [a.count, b.count], frames: data.frames, loadMs: Math.round(ms) });
    const what = data.kind === 'spiral'
      ? `${fmt(a.count)} points per strand`
      : `${fmt(data.frames)} frame${data.frames === 1 ? '' : 's'}, ${fmt(a.count)} + ${fmt(b.count)} vertices`;
    setStatus(`${name}\n${what} (${fmt(a.count + b.count)} drawn), read in ${(ms / 1000).toFixed(1)} s`);
    progressEl.hidden = true;
    $('controls').disabled = false;
    // The hover index is built after the first picture is on screen.
    setTimeout(() => {
      if (gen !== generation || !current) return;
      current.grid = new PointGrid(current.strands);
      state.pickReady = true;
    }, 0);
  } catch (e) {
    if (gen !== generation) return state;
    const message = e instanceof CsvError ? e.message : `could not read the file: ${e.message || e}`;
    clearScene();
    Object.assign(state, { ready: false, loading: false, error: message });
    setStatus(`${name}: ${message}`, true);
    progressEl.hidden = true;
    legendEl.textContent = '';
    requestRender();
  }
  return state;
}

function nextFrame() {
  return new Promise((r) => requestAnimationFrame(() => r()));
}

// Above this many points per strand the lines start hidden: millions of chords
// only veil the points, and cost a weak GPU dearly.
const LINES_BY_DEFAULT_UP_TO = 1_000_000;

function show(name, data) {
  const palette = GEOMETRY_COLORS.map((h) => new THREE.Color(h));
  const objects = [];
  const most = Math.max(data.strands[0].count, data.strands[1].count);
  const size = most <= 50_000 ? 3 : most <= 1_000_000 ? 2 : 1;
  $('point-size').value = String(size);
  $('show-lines').checked = most <= LINES_BY_DEFAULT_UP_TO;
  data.strands.forEach((s, k) => {
    let rgb = s.rgb;
    if (data.kind === 'spiral') {
      rgb = new Uint8Array(3 * s.count);
      const lut = palette.map((c) => [c.r, c.g, c.b].map((v) => Math.round(v * 255)));
      for (let i = 0; i < s.count; i++) {
        const c = lut[s.code[i]];
        rgb[3 * i] = c[0]; rgb[3 * i + 1] = c[1]; rgb[3 * i + 2] = c[2];
      }
    }
    const geom = new THREE.BufferGeometry();
    geom.setAttribute('position', new THREE.BufferAttribute(s.position, 3));
    geom.setAttribute('color', new THREE.BufferAttribute(rgb, 3, true));
    geom.computeBoundingSphere();
    const points = new THREE.Points(geom, new THREE.PointsMaterial({
      size, sizeAttenuation: false, vertexColors: true }));
    let lines;
    // Consecutive points lie a golden angle apart, so the lines are chords across the
    // spiral; they fade as their number grows so they do not hide the points.
    const lineMaterial = new THREE.LineBasicMaterial({ vertexColors: true, transparent: true,
      opacity: Math.min(0.3, Math.max(0.04, 8 / Math.sqrt(Math.max(1, s.count)))), depthWrite: false });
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
  current = { kind: data.kind, name, strands: data.strands, objects, grid: null };
  applyVisibility();
  drawLegend(data);
  fitView();
}

function bounds() {
  const box = new THREE.Box3();
  if (current) for (const o of current.objects) {
    if (o.points.geometry.attributes.position.count) {
      o.points.geometry.computeBoundingBox();
      box.union(o.points.geometry.boundingBox);
    }
  }
  if (box.isEmpty()) box.set(new THREE.Vector3(-1, -1, -1), new THREE.Vector3(1, 1, 1));
  return box;
}

function fitView() {
  const box = bounds();
  const center = box.getCenter(new THREE.Vector3());
  const radius = Math.max(box.getSize(new THREE.Vector3()).length() / 2, 1e-3);
  const fov = Math.min(camera.fov, camera.fov * camera.aspect);  // the narrower of the two
  const dist = radius / Math.sin(THREE.MathUtils.degToRad(fov / 2));
  camera.near = dist / 1000;
  camera.far = dist * 20;
  camera.position.copy(center).add(new THREE.Vector3(0, -0.8, 0.6).normalize().multiplyScalar(dist));
  camera.updateProjectionMatrix();
  controls.target.copy(center);
  controls.update();
  requestRender();
}

function drawLegend(data) {
  legendEl.textContent = '';
  const row = (color, label, count) => {
    const r = document.createElement('div');
    r.className = 'row' + (count === 0 ? ' absent' : '');
    const sw = document.createElement('span');
    sw.className = 'sw';
    sw.style.background = color;
    const name = document.createElement('span');
    name.textContent = label;
    r.append(sw, name);
    if (count !== undefined) {
      const c = document.createElement('span');
      c.className = 'count';
      c.textContent = fmt(count);
      r.append(c);
    }
    legendEl.append(r);
  };
  const title = document.createElement('div');
  legendEl.append(title);
  const s1 = data.strands[0];
  if (data.kind === 'spiral') {
    title.textContent = 'Colour: geometry (points per strand)';
    const counts = new Array(8).fill(0);
    for (let i = 0; i < s1.count; i++) counts[s1.code[i]]++;
    GEOMETRY_NAMES.forEach((n, g) => row(GEOMETRY_COLORS[g], n, counts[g]));
  } else {
    title.textContent = 'Colour: each vertex\'s own HSV colour (hue 0–360°)';
    const bar = document.createElement('div');
    bar.className = 'hue';
    legendEl.append(bar);
    const counts = new Array(9).fill(0);
    for (let i = 0; i < s1.count; i++) counts[s1.code[i]]++;
    const sub = document.createElement('div');
    sub.textContent = 'Vertices by dimension (strand 1):';
    legendEl.append(sub);
    for (let d = 1; d <= 8; d++) if (counts[d]) row('transparent', `dimension ${d}`, counts[d]);
  }
}

function applyVisibility() {
  if (!current) return;
  const pts = $('show-points').checked, lns = $('show-lines').checked;
  const strandOn = [$('show-strand1').checked, $('show-strand2').checked];
  current.objects.forEach((o, k) => {
    o.points.visible = pts && strandOn[k];
    o.lines.visible = lns && strandOn[k];
  });
  if (!strandOn.some(Boolean) || !pts) { marker.visible = false; readoutEl.textContent = ''; }
  requestRender();
}

for (const id of ['show-points', 'show-lines', 'show-strand1', 'show-strand2']) {
  $(id).addEventListener('change', applyVisibility);
}
$('point-size').addEventListener('input', () => {
  if (current) for (const o of current.objects) o.points.material.size = Number($('point-size').value);
  requestRender();
});
$('reset-view').addEventListener('click', fitView);

// ---- hover read-out -------------------------------------------------------------

const raycaster = new THREE.Raycaster();
let pointer = null;
let pickQueued = false;

renderer.domElement.addEventListener('pointermove', (e) => {
  if (e.buttons) return;  // turning or panning
  pointer = { x: e.clientX, y: e.clientY };
  if (!pickQueued) {
    pickQueued = true;
    requestAnimationFrame(() => { pickQueued = false; hover(); });
  }
});
renderer.domElement.addEventListener('pointerleave', () => {
  pointer = null;
  marker.visible = false;
  readoutEl.textContent = '';
  requestRender();
});

// The point under client position (x, y), or null.
function pickAt(x, y) {
  if (!current || !current.grid || !$('show-points').checked) return null;
  const rect = renderer.domElement.getBoundingClientRect();
  const ndc = new THREE.Vector2(((x - rect.left) / rect.width) * 2 - 1, -((y - rect.top) / rect.height) * 2 + 1);
  raycaster.setFromCamera(ndc, camera);
  const { origin: o, direction: d } = raycaster.ray;
  const k = PICK_RADIUS_PX * 2 * Math.tan(THREE.MathUtils.degToRad(camera.fov / 2)) / rect.height;
  const mask = ($('show-strand1').checked ? 1 : 0) | ($('show-strand2').checked ? 2 : 0);
  return current.grid.pick(o.x, o.y, o.z, d.x, d.y, d.z, k, camera.near, mask);
}

function hover() {
  if (!pointer) return;
  const hit = pickAt(pointer.x, pointer.y);
  if (!hit) {
    if (marker.visible) { marker.visible = false; requestRender(); }
    readoutEl.textContent = '';
    return;
  }
  const s = current.strands[hit.set], i = hit.index;
  marker.position.set(s.position[3 * i], s.position[3 * i + 1], s.position[3 * i + 2]);
  marker.visible = true;
  readoutEl.textContent = describe(hit.set, i);
  requestRender();
}

// C's %.6e: six decimals and at least two exponent digits.
function exp6(v) {
  if (!Number.isFinite(v)) return String(v);
  const [m, e] = v.toExponential(6).split('e');
  const sign = e[0] === '-' ? '-' : '+';
  return `${m}e${sign}${e.replace(/^[+-]/, '').padStart(2, '0')}`;
}

function describe(set, i) {
  const s = current.strands[set];
  const xyz = [0, 1, 2].map((j) => s.position[3 * i + j].toFixed(4)).join(', ');
  const base = String.fromCharCode(s.base[i]);
  if (current.kind === 'spiral') {
    return [
      `index      ${s.index[i]}`,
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

// ---- opening files ----------------------------------------------------------------

$('file').addEventListener('change', (e) => {
  const f = e.target.files && e.target.files[0];
  if (f) loadFile(f);
});

const drop = $('drop');
let dragDepth = 0;
window.addEventListener('dragenter', (e) => { e.preventDefault(); dragDepth++; drop.hidden = false; });
window.addEventListener('dragover', (e) => { e.preventDefault(); });
window.addEventListener('dragleave', () => { if (--dragDepth <= 0) { dragDepth = 0; drop.hidden = true; } });
window.addEventListener('drop', (e) => {
  e.preventDefault();
  dragDepth = 0;
  drop.hidden = true;
  const f = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
  if (f) loadFile(f);
});

// ---- hooks for scripts and tests ------------------------------------------------------

window.loadText = loadText;
window.loadFile = loadFile;
window.viewerTest = {
  // Client (page) coordinates of the k-th point of a strand (1 or 2), as drawn now.
  screenPositionOf(k, strand = 1) {
    const s = current.strands[strand - 1];
    const v = new THREE.Vector3(s.position[3 * k], s.position[3 * k + 1], s.position[3 * k + 2]).project(camera);
    const rect = renderer.domElement.getBoundingClientRect();
    return { x: rect.left + (v.x + 1) / 2 * rect.width, y: rect.top + (1 - v.y) / 2 * rect.height,
      visible: Math.abs(v.x) <= 1 && Math.abs(v.y) <= 1 && v.z > -1 && v.z < 1 };
  },
  // Screen positions of every point of a strand, as a flat [x0, y0, x1, y1, ...] array.
  screenPositions(strand = 1) {
    const s = current.strands[strand - 1];
    const out = new Array(2 * s.count);
    for (let k = 0; k < s.count; k++) {
      const p = this.screenPositionOf(k, strand);
      out[2 * k] = p.x; out[2 * k + 1] = p.y;
    }
    return out;
  },
  pickAt(x, y) { const h = pickAt(x, y); return h && { strand: h.set + 1, k: h.index }; },
  readout() { return readoutEl.textContent; },
  render() { renderer.render(scene, camera); },
};
