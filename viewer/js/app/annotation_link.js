// The annotation a link's view was made with: a link cannot carry the annotation's file, so it
// names it (ann), and the parts of the view that need it (a colouring by feature, a feature gone
// to) are set when it is on the genome shown; else they wait for the user to open it, and the
// status asks for it. An annotation of another name leaves them unset, and the status says so.
import { registerViewPart, restoreLater, restoringView, shownFile } from './view_state.js';
import { readFileName } from '../io/view_fragment.js';
import { sameFile } from '../io/file_identity.js';
import { annotationShown, onAnnotationShown } from './annotation_panel.js';
import * as panel from './panel.js';

let linkedName = null;  // the annotation the link being set names (null: any annotation)
let waiting = null;     // {file, name, runs: [{what, run}]}: parts waiting for that annotation

const named = (name) => (name === null ? 'an annotation' : `the annotation ${name}`);
const otherNote = (what, name, shown) => `the link's ${what} is of ${named(name)}; the one open is ${shown}: not shown`;

// Registered before the parts that need the annotation, so that their apply knows its name.
export function registerAnnotationLink() {
  registerViewPart('ann', {
    read: () => annotationShown(),
    apply(text) {
      linkedName = readFileName(text);
      waiting = null;
    } });
  onAnnotationShown(annotationCame);
}

// Runs run() (which may resolve with a note) now when the link's annotation is on the genome
// shown, or when the user opens it; what names the part for the status.
export async function needsAnnotation(what, run) {
  const shown = annotationShown();
  if (shown !== null && (linkedName === null || shown === linkedName)) return run();
  if (shown !== null) return otherNote(what, linkedName, shown);
  const file = shownFile();
  if (!waiting || !sameFile(waiting.file, file)) waiting = { file, name: linkedName, runs: [] };
  waiting.runs.push({ what, run });
  return `the link's ${what} needs ${named(linkedName)}: open it to see it`;
}

async function annotationCame() {
  // A view being set (a record drawn for it) sets its own parts: what waited was of a link before.
  if (!waiting || restoringView()) return;
  const w = waiting;
  waiting = null;
  if (!sameFile(w.file, shownFile())) return;  // a link of another file
  const shown = annotationShown();
  if (w.name !== null && shown !== w.name) {
    panel.setStatusNote(otherNote(w.runs.map((r) => r.what).join(' and '), w.name, shown));
    return;
  }
  await restoreLater(async () => {
    const notes = [];
    for (const { run } of w.runs) {
      const note = await run();
      if (typeof note === 'string' && note) notes.push(note);
    }
    return notes.join('; ');
  });
}
