// The Colour by choice and the composition tracks' window, as parts of the view's link: the
// window (win) a whole number of bases from 1 to the genome's length, the colouring (colour) one
// of the registry's; a colouring by feature waits for its annotation (annotation_link.js), a
// track's is set once its tracks are computed.
import { registerViewPart } from './view_state.js';
import { readChoice, readWhole } from '../io/view_fragment.js';
import { chooseColouring, chosenColouring, knownColourings, colouringLabel } from '../view/colouring.js';
import { followView, setTrackWindow, trackWindowText, tracksSettled } from './colour_tracks.js';
import { ANNOTATION_COLOURINGS, annotationShown } from './annotation_panel.js';
import { needsAnnotation } from './annotation_link.js';
import { keptSpiral, pageState } from './session.js';

const GEOMETRY = 'geometry';

// The length of the genome shown (the spiral's, or the engine's), or null.
function shownLength() {
  const spiral = keptSpiral();
  if (spiral && spiral.length > 0) return spiral.length;
  const engine = pageState.engine;
  return engine && engine.getters ? engine.getters.genome_length : null;
}

async function colourBy(id) {
  chooseColouring(id);
  followView();
  await tracksSettled();
}

export function registerColourParts() {
  registerViewPart('win', {
    read: () => trackWindowText(),
    apply(text) {
      const length = shownLength();
      const window = length === null ? null : readWhole(text, 1, length);
      setTrackWindow(window === null ? '' : String(window));
    } });

  registerViewPart('colour', {
    // Geometry is the default, said only when an annotation is open (which, newly opened, would
    // colour by feature type).
    read() {
      const id = chosenColouring();
      return id !== GEOMETRY || annotationShown() !== null ? id : null;
    },
    async apply(text, from) {
      // Back or forward to a view without a colouring said is to geometry; a link without one
      // leaves the colouring the page chose as the file opened.
      const id = text === null ? (from === 'history' ? GEOMETRY : null) : readChoice(text, knownColourings());
      if (id === null) return null;
      if (ANNOTATION_COLOURINGS.includes(id)) return needsAnnotation(`colouring by ${colouringLabel(id)}`, () => colourBy(id));
      await colourBy(id);
      return null;
    } });
}
