// Save PNG: the view as it is, drawn whole at a size the user picks (a width in pixels, or a
// scale of its size on screen), up to the largest picture the GPU draws, with the genome's name
// and the legend written into the picture. The picture is drawn off the screen in parts, each
// waited for, so a progress bar can follow and Cancel can stop it between two parts.
import { renderer, renderPicture, largestPicture } from './scene.js';
import { legendLines } from './legend.js';
import { fmt } from '../io/numbers.js';

const FONT = 'system-ui, sans-serif';
const PARTS = 8;           // the picture's parts: steps of the progress bar
const DRAWN_SHARE = 0.8;   // of the bar, for drawing; the rest is the PNG's encoding

function abortError() {
  return new DOMException('The picture was cancelled', 'AbortError');
}

// The width and height of a picture of the view at width px (or at scale times its size on
// screen), the view's shape kept: {width, height, scale}; {refused} past the GPU's largest.
export function pictureSize({ width, scale } = {}) {
  const canvas = renderer.domElement;
  const w = canvas.clientWidth, h = canvas.clientHeight;
  const s = width ? width / w : (scale || 1);
  const out = { width: Math.round(w * s), height: Math.round(h * s), scale: s };
  const [maxW, maxH] = largestPicture();
  if (!(out.width >= 1 && out.height >= 1)) return { refused: 'the picture would have no pixels' };
  if (out.width > maxW || out.height > maxH) {
    return { refused: `${fmt(out.width)} × ${fmt(out.height)} px is past this GPU's largest picture, ${fmt(maxW)} × ${fmt(maxH)} px` };
  }
  return out;
}

// The largest width a picture of the view can have here, in pixels.
export function largestWidth() {
  const canvas = renderer.domElement;
  const [maxW, maxH] = largestPicture();
  return Math.max(1, Math.floor(Math.min(maxW, (maxH * canvas.clientWidth) / Math.max(1, canvas.clientHeight))));
}

// Where the last picture's time went, in milliseconds: {draw, copy, encode}; copy is reading the
// pixels off the GPU and writing them and the caption onto a 2D canvas.
let split = null;
export function lastPictureSplit() {
  return split;
}

// Resolves with the PNG as a Blob. size: a number (scale times the view's size on screen), or
// {width} or {scale}; options.signal (an AbortSignal) cancels it with an AbortError;
// options.onProgress(share 0..1) as it goes. Rejects with a RangeError for a size past the GPU's.
export async function viewPng(title, size = 1, { signal, onProgress } = {}) {
  const picked = pictureSize(typeof size === 'number' ? { scale: size } : size);
  if (picked.refused) throw new RangeError(picked.refused);
  const t0 = performance.now();
  let t1 = t0;
  // Point sizes follow the picture's ratio to the view, so the points keep their size relative to
  // the picture.
  const image = await renderPicture(picked.width, picked.height, picked.scale, PARTS, {
    signal,
    onPart: (p, n) => {
      t1 = performance.now();
      if (onProgress) onProgress((DRAWN_SHARE * p) / n);
    },
  });
  if (!image) throw abortError();
  const out = document.createElement('canvas');
  out.width = picked.width;
  out.height = picked.height;
  const g = out.getContext('2d');
  g.putImageData(image, 0, 0);
  g.scale(picked.scale, picked.scale);
  writeCaption(g, title);
  const t2 = performance.now();
  const blob = await new Promise((resolve) => out.toBlob(resolve, 'image/png'));
  if (signal && signal.aborted) throw abortError();
  split = { draw: t1 - t0, copy: t2 - t1, encode: performance.now() - t2 };
  if (onProgress) onProgress(1);
  return blob;
}

// The name, then the legend's lines, on a dark box at the top left, in CSS pixels; drawn by
// caption(g) too, for a turntable movie's frames.
export function writeCaption(g, title) {
  const lines = legendLines();
  const rowH = 16, pad = 8, scaleW = 240, scaleH = 28;
  g.font = `600 14px ${FONT}`;
  let width = g.measureText(title).width;
  g.font = `12px ${FONT}`;
  let height = 20;
  for (const l of lines) {
    const text = l.title || (l.hue || l.scale ? '' : `${l.label}  ${fmt(l.count)}`);
    width = Math.max(width, g.measureText(text).width + (l.title || l.hue ? 0 : 18), l.scale ? scaleW + 12 : 0);
    height += l.scale ? scaleH : rowH;
  }
  g.fillStyle = 'rgba(16, 20, 24, 0.85)';
  g.fillRect(pad, pad, width + 2 * pad, height + pad);
  g.textBaseline = 'middle';
  g.fillStyle = '#ffffff';
  g.font = `600 14px ${FONT}`;
  g.fillText(title, 2 * pad, pad + 12);
  g.font = `12px ${FONT}`;
  let y = pad + 20 + rowH / 2;
  for (const l of lines) {
    if (l.scale) {
      writeScale(g, l.scale, 2 * pad + 6, y - rowH / 2 + 2, scaleW);
      y += scaleH;
      continue;
    }
    if (l.title) {
      g.fillStyle = '#dde3ea';
      g.fillText(l.title, 2 * pad, y);
    } else if (l.hue) {
      const grad = g.createLinearGradient(2 * pad, 0, 2 * pad + width, 0);
      ['#f00', '#ff0', '#0f0', '#0ff', '#00f', '#f0f', '#f00'].forEach((c, i) => grad.addColorStop(i / 6, c));
      g.fillStyle = grad;
      g.fillRect(2 * pad, y - 4, width, 8);
    } else {
      if (l.color !== 'transparent') {
        g.fillStyle = l.color;
        g.beginPath(); g.arc(2 * pad + 5, y, 5, 0, 2 * Math.PI); g.fill();
      }
      g.fillStyle = l.count === 0 ? '#7c8793' : '#dde3ea';
      g.fillText(`${l.label}  ${fmt(l.count)}`, 2 * pad + 18, y);
    }
    y += rowH;
  }
}

// A colour scale's bar and its numbers under it, as the legend draws them (legend.js).
function writeScale(g, scale, x, y, w) {
  const grad = g.createLinearGradient(x, 0, x + w, 0);
  scale.stops.forEach((c, i) => grad.addColorStop(i / Math.max(1, scale.stops.length - 1), c));
  g.fillStyle = grad;
  g.fillRect(x, y, w, 10);
  g.fillStyle = '#dde3ea';
  g.textAlign = 'center';
  for (const t of scale.ticks) g.fillText(t.label, x + t.at * w, y + 19);
  g.textAlign = 'left';
}
