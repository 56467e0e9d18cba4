// The parts of a shared view that the page's own controls hold: the tab, the spiral's count, the
// layers shown, the point size, the base marked and the camera. Each is a part of view_state.js;
// features of their own register theirs beside their code the same way.
import { registerViewPart } from './view_state.js';
import { readChoice, readNameSet, readNumber, readNumbers, readWhole } from '../io/view_fragment.js';
import { camera, controls, requestRender } from '../view/scene.js';
import { pinnedPoint, unpin } from '../view/hover.js';
import { keptSpiral, pageState } from './session.js';
import * as panel from './panel.js';

const TABS = ['engine', 'spiral'];
const LAYERS = ['points', 'lines', 's1', 's2'];
// The camera's and its target's coordinates stay within this; a spiral of the engine's cap is far
// smaller.
const COORDINATE_BOUND = 1e12;
const SIZE_MIN = 1, SIZE_MAX = 12;
const COUNT_MAX = 2147483647;

// page: {goto(position) -> Promise<bool>, restyle(), showStart(start) -> Promise}: the router's
// own go to (not a move of its own in the history), its restyling after the panel changed, and
// the engine's frames moved to a start.
export function registerPageParts(page) {
  let marked = null;  // the base last gone to, while its mark stands

  registerViewPart('tab', { stage: 'load',
    read: () => panel.shownTab(),
    apply(text) { const tab = readChoice(text, TABS); if (tab) panel.chooseTab(tab); } });

  registerViewPart('n', { stage: 'load',
    read: () => {
      const spiral = panel.shownTab() === 'spiral' && keptSpiral();
      return spiral && spiral.asked !== null ? String(spiral.asked) : null;
    },
    apply(text) { panel.showSpiralCount(readWhole(text, 0, COUNT_MAX)); } });

  registerViewPart('layers', {
    read() {
      const s = panel.drawStyle();
      return LAYERS.filter((_, i) => [s.points, s.lines, s.strands[0], s.strands[1]][i]).join(',');
    },
    apply(text) {
      const on = readNameSet(text, LAYERS);
      if (!on) return;
      panel.showStyle({ points: on.has('points'), lines: on.has('lines'), strands: [on.has('s1'), on.has('s2')] });
      page.restyle();
    } });

  registerViewPart('pt', {
    read: () => String(panel.drawStyle().size),
    apply(text) {
      const size = readNumber(text, SIZE_MIN, SIZE_MAX);
      if (size === null || size * 2 !== Math.floor(size * 2)) return;  // the slider's half pixels
      panel.showStyle({ size });
      page.restyle();
    } });

  // The engine's frames: where they start, when no base is marked (a mark is their start).
  const engineStart = () => (panel.shownTab() === 'engine' && pageState.drawnStart >= 0 ? pageState.drawnStart : null);
  registerViewPart('start', {
    read: () => (!pinnedPoint() && engineStart() ? String(engineStart()) : null),
    async apply(text) {
      const start = readWhole(text, 0, Number.MAX_SAFE_INTEGER);
      const live = pageState.kind === 'engine' && pageState.engine && pageState.engine.getters;
      if (start === null || !live || start >= live.genome_length) return;
      panel.showStartValue(start);
      await page.showStart(start);
    } });

  // The base gone to while its mark stands; on the engine's tab the mark rides on the first
  // vertex of the frames, so it is where they start now (play moves it).
  registerViewPart('mark', {
    read() {
      if (!pinnedPoint()) return null;
      const start = engineStart();
      if (start !== null) return String(start);
      return marked !== null ? String(marked) : null;
    },
    async apply(text) {
      const position = readWhole(text, 0, Number.MAX_SAFE_INTEGER);
      if (position === null) { unpin(); return; }
      if (await page.goto(position)) marked = position;
      else panel.setStatusNote(null);  // a link's base that is not there is refused without a word
    } });

  registerViewPart('cam', { stage: 'last',
    read: () => [...camera.position.toArray(), ...controls.target.toArray()].join(','),
    apply(text) {
      const xs = readNumbers(text, 6, COORDINATE_BOUND);
      if (!xs || (xs[0] === xs[3] && xs[1] === xs[4] && xs[2] === xs[5])) return;
      controls.target.set(xs[3], xs[4], xs[5]);
      camera.position.set(xs[0], xs[1], xs[2]);
      controls.update();
      // The controls' update goes by angles and scales the target by its length, which may move
      // either by its last bit: both are set again.
      controls.target.set(xs[3], xs[4], xs[5]);
      camera.position.set(xs[0], xs[1], xs[2]);
      camera.lookAt(controls.target);
      requestRender();
    } });

  // The page's go to, as the router hands its result: the base marked from now on.
  return { gone(position, done) { if (done) marked = position; return done; } };
}
