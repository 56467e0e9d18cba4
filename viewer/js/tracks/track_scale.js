// Colour scales for the composition tracks and the numbers on their legends: a sequential scale
// (viridis) from the track's lowest to its highest value for GC content, a diverging one (blue,
// near-white at 0, red) symmetric about 0 for the skews, so a skew's sign reads as its colour.
// No data (NaN) is grey.
import { TRACKS } from './composition.js';

// Stops from the low end to the high end, as [r, g, b] 0..255.
const PALETTES = {
  sequential: [[68, 1, 84], [59, 82, 139], [33, 145, 140], [94, 201, 98], [253, 231, 37]],
  diverging: [[33, 102, 172], [103, 169, 207], [247, 247, 247], [239, 138, 98], [178, 24, 43]],
};
export const NO_DATA_RGB = [128, 128, 128];
const STEPS = 255;  // colours in each scale's table: odd, so a diverging scale's middle, 0, has its own
const TARGET_TICKS = 5;

// The scale of track name (one of TRACKS' names) for its min and max: {name, label, kind, lo, hi,
// ticks: [{value, label, at}]} where at is the tick's place on the bar, 0 (lo) .. 1 (hi). A track
// without numbers (min and max NaN) has lo = hi = 0 and no ticks.
export function trackScale(name, min, max) {
  const track = TRACKS.find((t) => t.name === name);
  if (!track) return null;
  let lo = Number.isNaN(min) ? 0 : min, hi = Number.isNaN(max) ? 0 : max;
  if (track.scale === 'diverging') {
    const m = Math.max(Math.abs(lo), Math.abs(hi));
    lo = -m; hi = m;
  }
  const step = hi > lo ? niceStep((hi - lo) / TARGET_TICKS) : 1;
  const ticks = Number.isNaN(min) ? [] : niceTicks(lo, hi).map((value) => ({
    value, label: tickLabel(name, value, step), at: hi > lo ? (value - lo) / (hi - lo) : 0.5,
  }));
  return { name, label: track.label, kind: track.scale, lo, hi, ticks };
}

// Fills rgb (3 bytes a value, as the page's colour attributes) with the colour of each value on
// scale; returns rgb. A value outside lo .. hi takes the nearer end's colour.
export function fillColours(scale, values, rgb = new Uint8Array(3 * values.length)) {
  const table = colourTable(PALETTES[scale.kind]);
  const span = scale.hi - scale.lo;
  const f = span > 0 ? (STEPS - 1) / span : 0;
  for (let i = 0; i < values.length; i++) {
    const v = values[i];
    let k;
    if (Number.isNaN(v)) {
      rgb[3 * i] = NO_DATA_RGB[0]; rgb[3 * i + 1] = NO_DATA_RGB[1]; rgb[3 * i + 2] = NO_DATA_RGB[2];
      continue;
    }
    if (f === 0) k = (STEPS - 1) >> 1;
    else k = Math.min(STEPS - 1, Math.max(0, Math.round((v - scale.lo) * f)));
    rgb[3 * i] = table[3 * k]; rgb[3 * i + 1] = table[3 * k + 1]; rgb[3 * i + 2] = table[3 * k + 2];
  }
  return rgb;
}

// The colour at t, 0 .. 1, of a scale kind, for drawing the bar: [r, g, b].
export function colourAt(kind, t) {
  const table = colourTable(PALETTES[kind]);
  const k = Math.min(STEPS - 1, Math.max(0, Math.round(t * (STEPS - 1))));
  return [table[3 * k], table[3 * k + 1], table[3 * k + 2]];
}

const tables = new Map();
function colourTable(stops) {
  if (tables.has(stops)) return tables.get(stops);
  const table = new Uint8Array(3 * STEPS);
  for (let k = 0; k < STEPS; k++) {
    const x = (k / (STEPS - 1)) * (stops.length - 1);
    const s = Math.min(stops.length - 2, Math.floor(x));
    const u = x - s;
    for (let c = 0; c < 3; c++) table[3 * k + c] = Math.round(stops[s][c] + u * (stops[s + 1][c] - stops[s][c]));
  }
  tables.set(stops, table);
  return table;
}

// About TARGET_TICKS values from lo to hi, each a whole multiple of a step of 1, 2 or 5 times a
// power of ten; a flat range gives its one value.
export function niceTicks(lo, hi) {
  if (!(hi > lo)) return [lo];
  const step = niceStep((hi - lo) / TARGET_TICKS);
  const ticks = [];
  for (let k = Math.ceil(lo / step - 1e-9); k * step <= hi + step * 1e-9; k++) ticks.push(roundTo(k * step, step));
  return ticks;
}

function niceStep(rough) {
  const p = 10 ** Math.floor(Math.log10(rough));
  const m = rough / p;
  return (m < 1.5 ? 1 : m < 3.5 ? 2 : m < 7.5 ? 5 : 10) * p;
}

// k * step without the float noise of the product (0.30000000000000004).
function roundTo(v, step) {
  return Number(v.toFixed(decimals(step))) + 0;
}

// Decimals that show a multiple of step.
function decimals(step) {
  return Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
}

// GC content as a percentage, the windowed skews as signed fractions, the cumulative skew as a
// signed whole number, each with as many decimals as the ticks' spacing needs.
function tickLabel(name, value, step) {
  const sign = value > 0 ? '+' : '';
  if (name === 'cumulative_gc_skew') return sign + value.toLocaleString('en-US', { maximumFractionDigits: 0 });
  const percent = name === 'gc_content';
  const scaled = percent ? 100 * value : value;
  const digits = decimals(percent ? 100 * step : step);
  const text = (Number(scaled.toFixed(digits)) + 0).toFixed(digits);
  if (percent) return `${text} %`;
  return sign + text;
}
