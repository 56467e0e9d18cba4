// The 3D scene every view draws into: renderer, camera, orbit controls, the hover marker, and
// fitting the camera to what is shown.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';

export { THREE };

const view = document.getElementById('view');

export const renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
renderer.setClearColor(0x101418, 1);
view.appendChild(renderer.domElement);

export const scene = new THREE.Scene();
export const camera = new THREE.PerspectiveCamera(50, 1, 0.01, 1000);
camera.up.set(0, 0, 1);  // the spiral climbs along z
camera.position.set(0, -40, 25);
export const controls = new OrbitControls(camera, renderer.domElement);
controls.addEventListener('change', requestRender);

export const marker = new THREE.Points(
  new THREE.BufferGeometry().setAttribute('position', new THREE.Float32BufferAttribute([0, 0, 0], 3)),
  new THREE.PointsMaterial({ color: 0xffffff, size: 12, sizeAttenuation: false, transparent: true,
    opacity: 0.9, depthTest: false, map: ringTexture(), alphaTest: 0.1 }));
marker.visible = false;
marker.renderOrder = 10;
scene.add(marker);

let renderQueued = false;
let renders = 0;
export function requestRender() {
  if (renderQueued) return;
  renderQueued = true;
  requestAnimationFrame(() => {
    renderQueued = false;
    renderer.render(scene, camera);
    renders++;
  });
}

// Pictures drawn so far, for measuring.
export function renderCount() {
  return renders;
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
