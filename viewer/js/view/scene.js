// The 3D scene every view draws into: renderer, camera, orbit controls, fitting the camera to what
// is shown, and the drawing itself, which goes a part at a time (progressive.js) so that a big
// point set never holds up the next turn of the view.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { Progressive } from './progressive.js';

export { THREE };

const view = document.getElementById('view');

// No multisampling: a software rasteriser pays for every sample, and points and hairlines gain
// little from it. The drawing buffer is kept between frames: each frame adds a part.
export const renderer = new THREE.WebGLRenderer({ antialias: false, preserveDrawingBuffer: true });
renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
// The colours the views give (the geometry table's bytes, as the legend's swatches show them) are
// already the screen's sRGB: they go out as they are, not converted as if they were linear.
renderer.outputColorSpace = THREE.LinearSRGBColorSpace;
renderer.setClearColor(new THREE.Color().setRGB(0x10 / 255, 0x14 / 255, 0x18 / 255, THREE.LinearSRGBColorSpace), 1);
renderer.autoClear = false;
view.appendChild(renderer.domElement);

export const scene = new THREE.Scene();
export const camera = new THREE.PerspectiveCamera(50, 1, 0.01, 1000);
camera.up.set(0, 0, 1);  // the spiral climbs along z
camera.position.set(0, -40, 25);
export const controls = new OrbitControls(camera, renderer.domElement);

const drawing = new Progressive(renderer, scene, camera);
controls.addEventListener('start', () => drawing.setMoving(true));
controls.addEventListener('end', () => drawing.setMoving(false));
controls.addEventListener('change', requestRender);

// Draws the picture afresh, beginning with an evenly spread part of every big set.
export function requestRender() {
  drawing.restart();
}

// A set drawn a part at a time: object's geometry has `total` index entries (or vertices, when it
// has no index) in an order whose every prefix is evenly spread; `unit` entries make one item (2 for
// line segments). Returns a handle for removeLayer.
export function addLayer(object, total, unit = 1) {
  return drawing.add(object, total, unit);
}

export function removeLayer(layer) {
  drawing.remove(layer);
}

// fn() after each part is drawn, with whether the picture was begun afresh.
export function onDrawn(fn) {
  drawing.listeners.push(fn);
}

// Draws the picture afresh and resolves once all of it is on the drawing buffer (for a saved
// picture); a move meanwhile begins it again.
export function renderWhole() {
  return drawing.whole();
}

// Draws the whole picture now at width × height pixels, ratio pixels to a CSS pixel of the view,
// in parts (see Progressive), off the screen: the view's own picture stays as it is, and the
// browser never shows (so never copies) a drawing buffer of the picture's size. Resolves with
// its pixels as ImageData, or null when options.signal aborts.
export async function renderPicture(width, height, ratio, parts, options) {
  // A depth buffer and no multisampling, as the screen's; bytes, as the screen's.
  const target = new THREE.WebGLRenderTarget(width, height, { depthBuffer: true });
  try {
    if (!(await drawing.wholeInParts(parts, { target, ratio }, options))) return null;
    const image = new ImageData(width, height);
    const rows = new Uint8Array(image.data.buffer);
    renderer.readRenderTargetPixels(target, 0, 0, width, height, rows);
    flipRows(rows, 4 * width, height);
    return image;
  } finally {
    target.dispose();
  }
}

// GL's rows go bottom up, an image's top down.
function flipRows(rows, stride, height) {
  const row = new Uint8Array(stride);
  for (let a = 0, b = (height - 1) * stride; a < b; a += stride, b -= stride) {
    row.set(rows.subarray(a, a + stride));
    rows.copyWithin(a, b, b + stride);
    rows.set(row, b);
  }
}

// Pixels to a CSS pixel of what is being drawn now (a saved picture's while one is), for points
// sized in CSS pixels by shaders of their own.
export function drawnPixelRatio() {
  return drawing.pixelRatio();
}

// Draws a picture of an evenly spread share of at most maxItems items of the sets now.
export function renderShare(maxItems) {
  drawing.drawShare(maxItems);
}

// The largest picture this GPU draws: [width, height] in pixels.
export function largestPicture() {
  const gl = renderer.getContext();
  const dims = gl.getParameter(gl.MAX_VIEWPORT_DIMS);
  const most = Math.min(gl.getParameter(gl.MAX_RENDERBUFFER_SIZE), gl.getParameter(gl.MAX_TEXTURE_SIZE));
  return [Math.min(dims[0], most), Math.min(dims[1], most)];
}

// Pictures begun so far, parts drawn, and whether the whole set is on screen, for measuring.
export function renderCount() {
  return drawing.pictures;
}
export function drawProgress() {
  return { pictures: drawing.pictures, parts: drawing.parts, complete: drawing.complete(), budget: drawing.budget };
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

// Points the camera at box from below and to the side, far enough to see all of it.
export function fitBox(box) {
  if (box.isEmpty()) box = new THREE.Box3(new THREE.Vector3(-1, -1, -1), new THREE.Vector3(1, 1, 1));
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

// Moves camera and target together by dz along z, keeping the angle the user chose.
export function followZ(dz) {
  if (!dz) return;
  camera.position.z += dz;
  controls.target.z += dz;
  controls.update();
}

// Turns the camera to look at world point (x, y, z) from where it stands, a little nearer when it
// is far, so the point sits in the middle of the view.
export function lookAtPoint(x, y, z) {
  const p = new THREE.Vector3(x, y, z);
  const from = camera.position.clone().sub(p);
  const dist = from.length();
  const near = Math.max(camera.near * 20, controls.target.distanceTo(camera.position) / 3);
  if (dist > near) camera.position.copy(p).add(from.multiplyScalar(near / dist));
  controls.target.copy(p);
  controls.update();
  requestRender();
}

// Client (page) coordinates of world point (x, y, z) as drawn now.
export function screenPosition(x, y, z) {
  const v = new THREE.Vector3(x, y, z).project(camera);
  const rect = renderer.domElement.getBoundingClientRect();
  return { x: rect.left + (v.x + 1) / 2 * rect.width, y: rect.top + (1 - v.y) / 2 * rect.height,
    visible: Math.abs(v.x) <= 1 && Math.abs(v.y) <= 1 && v.z > -1 && v.z < 1 };
}

// The pointer's ray for client position (x, y) and the pick cone: world radius per unit depth
// for radiusPx pixels.
export function pointerRay(x, y, radiusPx) {
  const rect = renderer.domElement.getBoundingClientRect();
  const ndc = new THREE.Vector2(((x - rect.left) / rect.width) * 2 - 1, -((y - rect.top) / rect.height) * 2 + 1);
  const raycaster = new THREE.Raycaster();
  raycaster.setFromCamera(ndc, camera);
  const k = radiusPx * 2 * Math.tan(THREE.MathUtils.degToRad(camera.fov / 2)) / rect.height;
  return { origin: raycaster.ray.origin, direction: raycaster.ray.direction, k, near: camera.near };
}
