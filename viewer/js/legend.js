// The legend beside the view: what the colours mean and how many points each class has.
import { GEOMETRY_NAMES, GEOMETRY_COLORS } from './csv.js';

export { GEOMETRY_COLORS };

const legendEl = document.getElementById('legend');

export function clearLegend() {
  legendEl.textContent = '';
}

function row(color, label, count) {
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
    c.textContent = count.toLocaleString('en-US');
    r.append(c);
  }
  legendEl.append(r);
}

function title(text) {
  const t = document.createElement('div');
  t.textContent = text;
  legendEl.append(t);
}

// kind 'spiral': colour by geometry; 'frames': each vertex's HSV colour, counted by dimension.
// codes: strand 1's geometry (spiral) or dimension (frames) per point.
export function drawLegend(kind, codes, count) {
  clearLegend();
  if (kind === 'spiral') {
    title('Colour: geometry (points per strand)');
    const counts = new Array(8).fill(0);
    for (let i = 0; i < count; i++) counts[codes[i]]++;
    GEOMETRY_NAMES.forEach((n, g) => row(GEOMETRY_COLORS[g], n, counts[g]));
    return;
  }
  title('Colour: each vertex\'s own HSV colour (hue 0–360°)');
  const bar = document.createElement('div');
  bar.className = 'hue';
  legendEl.append(bar);
  const counts = new Array(9).fill(0);
  for (let i = 0; i < count; i++) counts[codes[i]]++;
  title(kind === 'live' ? 'Vertices of this frame by dimension (strand 1):' : 'Vertices by dimension (strand 1):');
  for (let d = 1; d <= 8; d++) if (counts[d]) row('transparent', `dimension ${d}`, counts[d]);
}
