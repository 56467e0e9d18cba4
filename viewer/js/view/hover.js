// The read-out: the point under the pointer, marked and described by whichever view is shown, in a
// box that follows the pointer over the view. A point gone to (go to a base) stays marked, and its
// read-out stands beside it while the pointer is elsewhere.
import { renderer, pointerRay, screenPosition, onDrawn } from './scene.js';
import { setMark } from './marks.js';

const PICK_RADIUS_PX = 6;
const readoutEl = document.getElementById('readout');
const view = document.getElementById('view');

// {pick(ray, mask), point(set, i), describe(set, i), enabled(), baseOf?(set, i)} of the view
// shown, or null; enabled() is false once the view's points are gone; baseOf gives a point's
// 0-based base index, for a view of a genome.
let source = null;
let nameBase = null;  // (baseIndex) -> the record and position of a base, or ''

// The read-out's record line: namer(baseIndex) names the base (null: no line).
export function setBaseNamer(namer) {
  nameBase = namer;
}
let pointer = null;
let pickQueued = false;
let strandMask = 3;
let hit = null;     // {set, index} under the pointer
let pinned = null;  // {set, index} gone to
let extra = null;   // (set, index) -> more lines for the read-out ('' for none), or null

// A reader of more lines for the read-out (the features under a point), or null.
export function setReadoutExtra(fn) {
  extra = fn;
}

export function setHoverSource(s) {
  source = s;
  pinned = null;
  setMark('pin', null);
  clearHover();
}

export function setStrandMask(mask) {
  strandMask = mask;
}

export function clearHover() {
  hit = null;
  setMark('hover', null);
  show();
}

// Marks point index of set (0 strand 1, 1 strand 2) and keeps its read-out beside it.
export function pin(set, index) {
  pinned = source && source.enabled() ? { set, index } : null;
  setMark('pin', pinned && source.point(set, index), '#ffd54f');
  show();
}

// Nothing stays marked (a view without a base gone to).
export function unpin() {
  pinned = null;
  setMark('pin', null);
  show();
}

export function pinnedPoint() {
  return pinned;
}

// The point under client position (x, y): {set, index} or null.
export function pickAt(x, y) {
  if (!source || !source.enabled()) return null;
  return source.pick(pointerRay(x, y, PICK_RADIUS_PX), strandMask);
}

// Looks again under the pointer where it last stood (the points under it may have moved).
export function hover() {
  if (!pointer) return;
  hit = pickAt(pointer.x, pointer.y);
  setMark('hover', hit && source.point(hit.set, hit.index));
  show();
}

// The point gone to, described again (its view may have drawn new records there).
export function refreshPin() {
  if (pinned && source && source.enabled()) setMark('pin', source.point(pinned.set, pinned.index), '#ffd54f');
  show();
}

export function readout() {
  return readoutEl.textContent;
}

// The box beside the point it describes, kept inside the view.
function show() {
  const what = hit || pinned;
  if (!what || !source || !source.enabled()) {  // nothing to read, or its view has gone
    readoutEl.textContent = '';
    readoutEl.hidden = true;
    return;
  }
  const named = nameBase && source.baseOf ? nameBase(source.baseOf(what.set, what.index)) : '';
  const more = extra ? extra(what.set, what.index) : '';
  readoutEl.textContent = source.describe(what.set, what.index) + (named ? `\nrecord     ${named}` : '')
    + (more ? `\n${more}` : '');
  readoutEl.hidden = false;
  let at = hit ? pointer : screenPosition(...source.point(what.set, what.index));
  if (!at) return;
  const box = view.getBoundingClientRect();
  const w = readoutEl.offsetWidth, h = readoutEl.offsetHeight;
  let x = at.x + 16, y = at.y + 16;
  if (x + w > box.right - 4) x = at.x - 16 - w;
  if (y + h > box.bottom - 4) y = at.y - 16 - h;
  readoutEl.style.left = `${Math.max(box.left + 4, x)}px`;
  readoutEl.style.top = `${Math.max(box.top + 4, y)}px`;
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
// The pinned read-out follows its point as the view turns.
onDrawn((fresh) => { if (fresh && pinned && !hit) show(); });
