// What the page saves to keep, from the panel: the picture as PNG at a width the user picks, a
// turntable movie (WebM), and the points as a 3D model (binary PLY, GLB). One runs at a time:
// while it does, the buttons are disabled, a bar shows how far it is, and Cancel stops a picture
// or a movie.
import { viewPng, pictureSize, largestWidth, writeCaption, lastPictureSplit } from '../view/save_png.js';
import { recordTurntable } from '../view/turntable.js';
import { plyBlob, glbBlob } from '../view/model_export.js';
import { renderer, scene, camera, controls, renderShare, requestRender } from '../view/scene.js';
import { cloudData, cloudParts } from '../view/cloud_view.js';
import { offerDownload } from '../tabs/spiral_tab.js';
import { shownPicture, fileStem, keeping, kept } from './session.js';
import { fmt } from '../io/numbers.js';

const $ = (id) => document.getElementById(id);
const BUTTONS = ['save-png', 'save-png-2x', 'save-movie', 'save-ply', 'save-glb'];
const MOVIE_FPS = 24;
// A movie's frame draws at most this many points: an evenly spread share of a bigger set (a
// software GPU draws millions of points in seconds a frame).
export const MOVIE_POINTS = 400_000;

let running = null;  // {what, abort: AbortController}

function begin(what, cancellable) {
  const abort = new AbortController();
  running = { what, abort };
  for (const id of BUTTONS) $(id).disabled = true;
  $('keep-cancel').hidden = !cancellable;
  progress(0);
  say('');
  return abort.signal;
}

function end() {
  running = null;
  for (const id of BUTTONS) $(id).disabled = false;
  $('keep-cancel').hidden = true;
  $('keep-progress').hidden = true;
  keeping(null);
}

function progress(share) {
  $('keep-progress').hidden = false;
  $('keep-progress').value = share;
  if (running) keeping({ what: running.what, share });
}

function say(text) {
  $('keep-status').textContent = text;
}

// The name of a saved file: NAME.VIEW (a CSV's picture: NAME), then what is added, then ext.
function fileName(shown, extra, ext) {
  const view = shown.view === 'csv' ? '' : `.${shown.view}`;
  return `${fileStem(shown.name)}${view}${extra}.${ext}`;
}

// The width asked for in the field: null for the view's own size; NaN when it holds no whole
// number.
function widthAsked() {
  const text = $('png-width').value.trim();
  if (text === '') return null;
  return /^\d+$/.test(text) ? Number(text) : NaN;
}

// Saves the picture: scale 2 at twice the view's size, else at the width field's (the view's own
// size when it is empty). Resolves with the Blob, or null (nothing shown, refused, cancelled).
export async function savePicture(scale = 1) {
  const shown = shownPicture();
  if (!shown || running) return null;
  const width = scale === 1 ? widthAsked() : null;
  if (Number.isNaN(width)) { say('picture width: give a whole number of pixels'); return null; }
  const size = width ? { width } : { scale };
  const picked = pictureSize(size);
  if (picked.refused) { say(`Save PNG: ${picked.refused}`); return null; }
  const signal = begin('png', true);
  const t0 = performance.now();
  try {
    const blob = await viewPng(shown.name, size, { signal, onProgress: progress });
    const extra = width ? `@${width}px` : scale === 1 ? '' : `@${scale}x`;
    offerDownload(blob, fileName(shown, extra, 'png'));
    kept({ what: 'png', width: picked.width, height: picked.height, ms: performance.now() - t0, split: lastPictureSplit() });
    say(`saved ${fmt(picked.width)} × ${fmt(picked.height)} px in ${((performance.now() - t0) / 1000).toFixed(1)} s`);
    return blob;
  } catch (e) {
    say(e.name === 'AbortError' ? 'Save PNG cancelled' : `Save PNG: ${e.message}`);
    return null;
  } finally {
    end();
  }
}

// Saves a turntable movie of the seconds field's length; resolves with the Blob or null.
export async function saveMovie() {
  const shown = shownPicture();
  if (!shown || running) return null;
  const seconds = Number($('movie-seconds').value);
  if (!(seconds > 0)) { say('movie: give its length in seconds'); return null; }
  const signal = begin('movie', true);
  const title = shown.name;
  const ratio = renderer.getPixelRatio();
  try {
    const blob = await recordTurntable(renderer, scene, camera, (g) => {
      g.save(); g.scale(ratio, ratio); writeCaption(g, title); g.restore();
    }, seconds, MOVIE_FPS, {
      signal, target: controls.target, onProgress: (f, n) => progress(f / n),
      render: () => renderShare(MOVIE_POINTS),
    });
    offerDownload(blob, fileName(shown, '.turntable', 'webm'));
    say(`saved a ${seconds} s movie`);
    return blob;
  } catch (e) {
    say(e.name === 'AbortError' ? 'the movie was cancelled' : `Save movie: ${e.message}`);
    return null;
  } finally {
    requestRender();
    end();
  }
}

// Saves the points drawn, coloured as they are, as a PLY or GLB model; resolves with the Blob or
// null (the engine's frames are no point set to keep).
export async function saveModel(format) {
  const shown = shownPicture();
  if (!shown || running || !cloudData()) { if (shown && !cloudData()) say('a model keeps a spiral or a CSV\'s points, not the engine\'s frames'); return null; }
  begin(format, false);
  try {
    await new Promise((r) => setTimeout(r, 0));  // the disabled buttons show first
    const parts = cloudParts();
    const blob = format === 'glb' ? glbBlob(parts, shown.name) : plyBlob(parts, shown.name);
    offerDownload(blob, fileName(shown, '', format));
    say(`saved ${fmt(parts.reduce((n, p) => n + p.position.length / 3, 0))} points as ${format.toUpperCase()}`);
    return blob;
  } catch (e) {
    say(`Save ${format.toUpperCase()}: ${e.message}`);
    return null;
  } finally {
    end();
  }
}

export function connectKeeping() {
  $('save-movie').addEventListener('click', () => saveMovie());
  $('save-ply').addEventListener('click', () => saveModel('ply'));
  $('save-glb').addEventListener('click', () => saveModel('glb'));
  $('keep-cancel').addEventListener('click', () => { if (running) running.abort.abort(); });
  const width = $('png-width');
  const showLimit = () => { width.max = String(largestWidth()); width.placeholder = `up to ${fmt(largestWidth())}`; };
  width.addEventListener('focus', showLimit);
  showLimit();
}
