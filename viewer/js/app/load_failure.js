// A load that failed, as the page shows it: the workers classify each failure once
// ({kind, message}); the page adds only the build hint when a module could not start.
import { pageState, failed } from './session.js';
import * as panel from './panel.js';
import { requestRender } from '../view/scene.js';

// A worker that cannot start means the page was served without its WebAssembly modules.
const BUILD_HINT = 'open the built site: cmake --build build --target viewer, then node viewer/serve.mjs';

// The text after "NAME: " for failure {kind, message}; who: 'the engine' or 'helixgen'.
export function failureText(failure, who) {
  if (failure.kind === 'module') return `${who} could not run (${failure.message}); ${BUILD_HINT}`;
  return failure.message;
}

// Ends load gen of name with message, unless a newer load has begun.
export function fail(gen, name, message) {
  if (!failed(gen, message)) return pageState;
  panel.setStatus(`${name}: ${message}`, true);
  panel.setProgress(null);
  requestRender();
  return pageState;
}
