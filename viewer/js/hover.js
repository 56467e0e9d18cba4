// The hover read-out: the point under the pointer, marked and described by whichever view is
// shown.
import { renderer, marker, requestRender, pointerRay } from './scene.js';

const PICK_RADIUS_PX = 6;
const readoutEl = document.getElementById('readout');

// {pick(ray, mask), point(set, i), describe(set, i), enabled()} of the view shown, or null.
let source = null;
let pointer = null;
let pickQueued = false;
let strandMask = 3;

export function setHoverSource(s) {
  source = s;
  clearHover();
}

export function setStrandMask(mask) {
  strandMask = mask;
}

export function clearHover() {
  if (marker.visible) { marker.visible = false; requestRender(); }
  readoutEl.textContent = '';
}

// The point under client position (x, y): {set, index} or null.
export function pickAt(x, y) {
  if (!source || !source.enabled()) return null;
  return source.pick(pointerRay(x, y, PICK_RADIUS_PX), strandMask);
}

// Looks again under the pointer where it last stood (the points under it may have moved).
export function hover() {
  if (!pointer) return;
  const hit = pickAt(pointer.x, pointer.y);
  if (!hit) { clearHover(); return; }
  marker.position.set(...source.point(hit.set, hit.index));
  marker.visible = true;
  readoutEl.textContent = source.describe(hit.set, hit.index);
  requestRender();
}

export function readout() {
  return readoutEl.textContent;
}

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
  clearHover();
});
