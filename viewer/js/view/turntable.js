// A turntable movie: the camera goes once round its target in a given number of seconds, and each
// frame, with the legend drawn over it, is recorded as WebM by the browser's MediaRecorder.
//
// Frames are composed on a 2D canvas (the WebGL picture, then the legend on top), so the legend
// is the same flat overlay as in a saved picture and never turns with the scene. The recorder
// runs only while a frame is shown: it is paused while the next one is drawn, so however slow the
// drawing, each frame lasts 1 / fps in the movie and the movie lasts `seconds`, which the file
// then states as its Duration (webm_duration.js).
import { setWebmDuration } from './webm_duration.js';

// The WebM codecs tried, best first.
const TYPES = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm'];

// The first WebM type this browser's MediaRecorder writes, or '' when it writes none.
export function turntableType() {
  if (typeof MediaRecorder === 'undefined') return '';
  return TYPES.find((t) => MediaRecorder.isTypeSupported(t)) || '';
}

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function abortError() {
  return new DOMException('The movie was cancelled', 'AbortError');
}

// Records the movie and resolves with it as a Blob (type video/webm...).
//   renderer, scene, camera  three.js's WebGLRenderer, Scene and camera; the camera turns about
//                            `target` round the axis camera.up, at its own distance and height,
//                            and is put back as it was at the end (also on failure or Cancel)
//   drawLegend(g, w, h)      draws the legend on the 2D context g of a w x h frame, over the
//                            picture; may be null
//   seconds, fps             the movie's length and frame rate: round(seconds * fps) frames
//   options.signal           an AbortSignal: abort() ends the recording and rejects with an
//                            AbortError
//   options.onProgress(f, n) after each frame: f frames of n recorded
//   options.target           THREE.Vector3 to turn about (default: the origin)
//   options.render()         draws one whole picture on renderer's canvas (default: clear, then
//                            renderer.render(scene, camera)); may return a promise
//   options.bitsPerSecond    for the encoder (default 8,000,000)
// Rejects with a RangeError when seconds or fps is not a positive number, with an Error when the
// browser cannot record WebM.
export async function recordTurntable(renderer, scene, camera, drawLegend, seconds, fps, options = {}) {
  const { signal, onProgress, bitsPerSecond = 8_000_000 } = options;
  const type = turntableType();
  if (!type) throw new Error('this browser cannot record WebM video');
  const frames = Math.max(1, Math.round(seconds * fps));
  if (!(seconds > 0) || !(fps > 0) || !Number.isFinite(frames)) throw new RangeError(`cannot record ${seconds} s at ${fps} frames a second`);
  if (signal?.aborted) throw abortError();

  const source = renderer.domElement;
  const out = document.createElement('canvas');
  // Video encoders want even sizes.
  out.width = Math.max(2, source.width & ~1);
  out.height = Math.max(2, source.height & ~1);
  const g = out.getContext('2d');
  const render = options.render || (() => { renderer.clear(); renderer.render(scene, camera); });

  const target = options.target ? options.target.clone() : camera.position.clone().set(0, 0, 0);
  const start = { position: camera.position.clone(), quaternion: camera.quaternion.clone() };
  const axis = camera.up.clone().normalize();
  const offset = camera.position.clone().sub(target);

  const stream = out.captureStream(0);  // a frame only when asked for
  const [track] = stream.getVideoTracks();
  const recorder = new MediaRecorder(stream, { mimeType: type, videoBitsPerSecond: bitsPerSecond });
  const chunks = [];
  recorder.ondataavailable = (e) => { if (e.data.size) chunks.push(e.data); };
  const stopped = new Promise((resolve, reject) => {
    recorder.onstop = resolve;
    recorder.onerror = (e) => reject(e.error || new Error('the recorder failed'));
  });

  const frameMs = 1000 / fps;
  let cancelled = false, started = false;
  const onAbort = () => { cancelled = true; };
  signal?.addEventListener('abort', onAbort);
  try {
    for (let f = 0; f < frames && !cancelled; f++) {
      // The last frame stops one step short of a full turn, so the movie loops without a repeat.
      camera.position.copy(offset).applyAxisAngle(axis, (2 * Math.PI * f) / frames).add(target);
      camera.lookAt(target);
      camera.updateMatrixWorld();
      await render();
      g.drawImage(source, 0, 0, out.width, out.height);
      if (drawLegend) drawLegend(g, out.width, out.height);
      if (f === 0) recorder.start(); else recorder.resume();
      track.requestFrame();
      await wait(frameMs);
      recorder.pause();
      if (onProgress) onProgress(f + 1, frames);
    }
  } finally {
    signal?.removeEventListener('abort', onAbort);
    camera.position.copy(start.position);
    camera.quaternion.copy(start.quaternion);
    camera.updateMatrixWorld();
    started = recorder.state !== 'inactive';
    if (started) recorder.stop();
    track.stop();
  }
  if (started) await stopped;
  if (cancelled) throw abortError();
  return setWebmDuration(new Blob(chunks, { type: recorder.mimeType || type }), (frames * 1000) / fps);
}
