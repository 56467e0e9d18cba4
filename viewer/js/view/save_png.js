// Save PNG: the view as it is, drawn whole at scale times its size on screen (2 for print), with
// the genome's name and the legend written into the picture.
import { renderer, renderWhole, requestRender } from './scene.js';
import { legendLines } from './legend.js';
import { fmt } from '../io/numbers.js';

const FONT = 'system-ui, sans-serif';

// Resolves with the PNG as a Blob, width x height the view's size on screen times scale.
export async function viewPng(title, scale) {
  const canvas = renderer.domElement;
  const w = canvas.clientWidth, h = canvas.clientHeight;
  const ratio = renderer.getPixelRatio();
  const out = document.createElement('canvas');
  out.width = Math.round(w * scale);
  out.height = Math.round(h * scale);
  try {
    renderer.setPixelRatio(scale);
    await renderWhole();
    const g = out.getContext('2d');
    g.drawImage(canvas, 0, 0, out.width, out.height);
    g.scale(scale, scale);
    writeCaption(g, title);
  } finally {
    renderer.setPixelRatio(ratio);
    requestRender();
  }
  return new Promise((resolve) => out.toBlob(resolve, 'image/png'));
}

// The name, then the legend's lines, on a dark box at the top left, in CSS pixels.
function writeCaption(g, title) {
  const lines = legendLines();
  const rowH = 16, pad = 8;
  g.font = `600 14px ${FONT}`;
  let width = g.measureText(title).width;
  g.font = `12px ${FONT}`;
  for (const l of lines) {
    const text = l.title || (l.hue ? '' : `${l.label}  ${fmt(l.count)}`);
    width = Math.max(width, g.measureText(text).width + (l.title || l.hue ? 0 : 18));
  }
  const height = 20 + lines.length * rowH;
  g.fillStyle = 'rgba(16, 20, 24, 0.85)';
  g.fillRect(pad, pad, width + 2 * pad, height + pad);
  g.textBaseline = 'middle';
  g.fillStyle = '#ffffff';
  g.font = `600 14px ${FONT}`;
  g.fillText(title, 2 * pad, pad + 12);
  g.font = `12px ${FONT}`;
  let y = pad + 20 + rowH / 2;
  for (const l of lines) {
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
