// Rings drawn over the view on a canvas of their own: the point under the pointer, and the base
// gone to. Being outside the 3D picture, they move without redrawing a single point.
import { screenPosition, onDrawn } from './scene.js';

const view = document.getElementById('view');
const canvas = document.getElementById('marks');
const g = canvas.getContext('2d');

// name -> {at: [x, y, z], color}
const marks = new Map();

export function setMark(name, at, color = '#ffffff') {
  if (at) marks.set(name, { at, color }); else marks.delete(name);
  paint();
}

export function mark(name) {
  return marks.get(name) || null;
}

function paint() {
  const rect = view.getBoundingClientRect();
  const dpr = window.devicePixelRatio || 1;
  const w = Math.round(rect.width * dpr), h = Math.round(rect.height * dpr);
  if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
  g.setTransform(dpr, 0, 0, dpr, 0, 0);
  g.clearRect(0, 0, rect.width, rect.height);
  for (const { at, color } of marks.values()) {
    const p = screenPosition(...at);
    if (!p.visible) continue;
    g.strokeStyle = '#000';
    g.lineWidth = 4;
    g.beginPath(); g.arc(p.x - rect.left, p.y - rect.top, 7, 0, 2 * Math.PI); g.stroke();
    g.strokeStyle = color;
    g.lineWidth = 2;
    g.beginPath(); g.arc(p.x - rect.left, p.y - rect.top, 7, 0, 2 * Math.PI); g.stroke();
  }
}

// The camera may have moved with each new picture.
onDrawn((fresh) => { if (fresh && marks.size) paint(); });
