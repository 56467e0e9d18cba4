// The legend over the view: what the colours mean and how many points each class has. The same
// lines go into a saved picture (save_png.js).
import { GEOMETRY_NAMES, GEOMETRY_COLORS } from '../io/geometry_table.js';
import { fmt } from '../io/numbers.js';

const legendEl = document.getElementById('legend');

// [{title} | {hue: true} | {color, label, count} | {scale: {stops, ticks}}] as drawn now: a scale
// is a bar of CSS colours from its low end to its high end, ticks [{label, at (0..1)}] under it.
let lines = [];

export function clearLegend() {
  lines = [];
  legendEl.textContent = '';
  legendEl.hidden = true;
}

export function legendLines() {
  return lines;
}

// kind 'spiral': colour by geometry; 'frames' or 'live' (the engine's frame drawn now): each
// vertex's HSV colour, counted by dimension. codes: strand 1's geometry (spiral) or dimension
// (frames) per point.
export function drawLegend(kind, codes, count) {
  lines = [];
  if (kind === 'spiral') {
    lines.push({ title: 'Colour: geometry (points per strand)' });
    const counts = new Array(8).fill(0);
    for (let i = 0; i < count; i++) counts[codes[i]]++;
    GEOMETRY_NAMES.forEach((n, g) => lines.push({ color: GEOMETRY_COLORS[g], label: n, count: counts[g] }));
  } else {
    lines.push({ title: 'Colour: each vertex\'s own HSV colour (hue 0–360°)' }, { hue: true });
    const counts = new Array(9).fill(0);
    for (let i = 0; i < count; i++) counts[codes[i]]++;
    lines.push({ title: kind === 'live' ? 'Vertices of this frame by dimension (strand 1):' : 'Vertices by dimension (strand 1):' });
    for (let d = 1; d <= 8; d++) if (counts[d]) lines.push({ color: 'transparent', label: `dimension ${d}`, count: counts[d] });
  }
  render();
}

// Lines a colouring gives (see colouring.js), drawn as they are.
export function drawLegendLines(given) {
  lines = given.slice();
  render();
}

export function scaleGradient(stops) {
  return `linear-gradient(to right, ${stops.join(', ')})`;
}

function scaleRow(scale) {
  const r = document.createElement('div');
  r.className = 'scale';
  const bar = document.createElement('div');
  bar.className = 'bar';
  bar.style.background = scaleGradient(scale.stops);
  const ticks = document.createElement('div');
  ticks.className = 'ticks';
  for (const t of scale.ticks) {
    const k = document.createElement('span');
    k.textContent = t.label;
    k.style.left = `${(100 * t.at).toFixed(2)}%`;
    ticks.append(k);
  }
  r.append(bar, ticks);
  return r;
}

function render() {
  legendEl.textContent = '';
  legendEl.hidden = lines.length === 0;
  for (const l of lines) {
    const r = document.createElement('div');
    if (l.scale) {
      legendEl.append(scaleRow(l.scale));
      continue;
    }
    if (l.title) {
      r.textContent = l.title;
    } else if (l.hue) {
      r.className = 'hue';
    } else {
      r.className = 'row' + (l.count === 0 ? ' absent' : '');
      const sw = document.createElement('span');
      sw.className = 'sw';
      sw.style.background = l.color;
      const name = document.createElement('span');
      name.textContent = l.label;
      const c = document.createElement('span');
      c.className = 'count';
      c.textContent = fmt(l.count);
      r.append(sw, name, c);
    }
    legendEl.append(r);
  }
}
