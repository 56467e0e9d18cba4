// The view as a link holds it, in the URL's fragment: which file (name, size, hash of its ends)
// and then one named part per feature (the tab, the camera, the base marked, ...). Each feature
// registers its part here with registerViewPart; this module alone writes the fragment, reads a
// link's, restores it when its file is opened, and walks back and forward between the views the
// user went to.
//
// A part is {read() -> text | null, apply(text | null), stage}: read says the part of the view
// shown (null: nothing to say, left out of the link); apply sets it from a link's text, which it
// checks with io/view_fragment.js's readers and leaves at the view's default when it is null or
// refused. Stages run in this order: 'load' parts before the file's view is drawn (what the view
// is made of: the tab, a record, a count), 'view' parts once it is drawn, 'last' parts after
// those (the camera, which a base gone to would move).
import { parseFragment, formatFragment, readFileName, readWhole, readHex } from '../io/view_fragment.js';
import { fileIdentity, sameFile, HASH_HEX } from '../io/file_identity.js';
import { fmt } from '../io/numbers.js';
import * as panel from './panel.js';

const STAGES = ['load', 'view', 'last'];
const parts = new Map();  // key -> {read, apply, stage}
const FILE_KEYS = ['file', 'size', 'sha'];

let held = null;        // identity of the file shown, once known
let linked = null;      // {identity, values: Map} of the link the page was opened with, until its file comes
let openings = 0;       // files begun to open: one that a newer file followed sets nothing
let restoring = false;  // a view is being set from a link or from history: no entries of its own
let hooks = { rerun: async () => {} };

export function registerViewPart(key, { read, apply, stage = 'view' }) {
  if (FILE_KEYS.includes(key) || key === 'v' || parts.has(key)) throw new Error(`view part ${key} is taken`);
  if (!STAGES.includes(stage)) throw new Error(`view part ${key}: no stage ${stage}`);
  parts.set(key, { read, apply, stage });
}

// The fragment of the view shown ('' while no file's identity is known).
export function viewFragment() {
  if (!held) return '';
  const entries = [['file', held.name], ['size', held.size], ['sha', held.hash]];
  for (const [key, part] of parts) entries.push([key, part.read()]);
  return formatFragment(entries);
}

// The whole link of the view shown, or '' with nothing shown.
export function viewLink() {
  const fragment = viewFragment();
  return fragment && `${location.origin}${location.pathname}${location.search}${fragment}`;
}

// {identity, values} of a fragment, or null when it names no file it can be.
function readLink(fragment) {
  const values = parseFragment(fragment);
  const identity = { name: readFileName(values.get('file')), size: readWhole(values.get('size'), 0, Number.MAX_SAFE_INTEGER),
    hash: readHex(values.get('sha'), HASH_HEX) };
  if (identity.name === null || identity.size === null || identity.hash === null) return null;
  for (const key of FILE_KEYS) values.delete(key);
  return { identity, values };
}

async function applyStage(stage, values) {
  for (const [key, part] of parts) {
    if (part.stage !== stage) continue;
    try {
      await part.apply(values.has(key) ? values.get(key) : null);
    } catch {
      // A part that cannot be set stays as the view made it.
    }
  }
}

// The identity of file, or null for a file that cannot be read (it fails in its own load, and is
// no link's file).
const identityOf = (file) => fileIdentity(file).catch(() => null);

// Called as a file begins to open: resolves with what restores the link's view, if the file is
// the link's: hand it to loading() as the file's view is about to be drawn, then to opened().
// Without a link waiting, the file's identity (a read of its last MiB and a hash) is left until
// its view is drawn: nothing before needs it.
export async function opening(file) {
  held = null;
  const serial = ++openings;
  const link = linked;
  linked = null;
  if (!link) return { file, serial, identity: null, link, match: false };
  const identity = await identityOf(file);
  return { file, serial, identity, link, match: sameFile(identity, link.identity) };
}

// The file's view is about to be drawn: the link's 'load' parts are set now.
export async function loading({ link, match }) {
  if (match) await applyStage('load', link.values);
}

// The view of the file opening is drawn (or failed): the link's other parts are set, or, for
// another file, the status says the link's view was not of it. The history entry then holds the
// view shown.
export async function opened({ file, serial, identity, link, match }, ok) {
  if (!ok) return;  // failed, or a newer file is opening (held went with opening())
  const known = link ? identity : await identityOf(file);
  if (serial !== openings) return;  // a newer file began to open meanwhile
  held = known;
  if (match) {
    restoring = true;
    try {
      await applyStage('view', link.values);
      await applyStage('last', link.values);
    } finally {
      restoring = false;
    }
  } else if (link) {
    panel.setStatusNote(`the link's view is of ${describe(link.identity)}; this file is another: shown as it opens`);
  }
  // The entry standing is this file's, or a new one when it holds another file's view (a step
  // back then leads to that one).
  const before = readLink(location.hash);
  writeEntry(before && !sameFile(before.identity, identity) ? 'push' : 'replace');
}

function describe(identity) {
  return `${identity.name} (${fmt(identity.size)} bytes)`;
}

function writeEntry(how) {
  const fragment = viewFragment();
  if (!fragment || fragment === location.hash) return;
  if (how === 'push') history.pushState(null, '', fragment); else history.replaceState(null, '', fragment);
}

// A move the user can go back from (a base gone to, a feature, a record): the entry standing
// takes the view as it is now (its camera moved since), move() runs, and when it resolves true
// the view it led to is a new entry.
export async function move(run) {
  if (restoring) return run();
  writeEntry('replace');
  const done = await run();
  if (done) writeEntry('push');
  return done;
}

// Back or forward: the entry's view, when it is of the file shown. 'load' parts that differ draw
// the view again first.
async function travel() {
  const link = readLink(location.hash);
  if (!link) return;
  if (!held || !sameFile(link.identity, held)) {
    // A view of another file (a link pasted, or a step back past the file opened): it waits for
    // that file, as a link the page opened with does.
    awaitFile(link);
    return;
  }
  restoring = true;
  try {
    let redraw = false;
    for (const [key, part] of parts) {
      if (part.stage === 'load' && (link.values.get(key) ?? null) !== part.read()) redraw = true;
    }
    if (redraw) {
      await applyStage('load', link.values);
      await hooks.rerun();
    }
    await applyStage('view', link.values);
    await applyStage('last', link.values);
  } finally {
    restoring = false;
  }
}

// hooks: {rerun() -> Promise}: draws the file held again after 'load' parts changed.
export function connectViewState(h) {
  hooks = h;
  // One travel at a time, in the order the entries were gone to.
  let travels = Promise.resolve();
  window.addEventListener('popstate', () => { travels = travels.then(travel).catch(() => {}); });
  const link = readLink(location.hash);
  if (link) awaitFile(link);
}

function awaitFile(link) {
  linked = link;
  const text = `This link shows a view of ${describe(link.identity)}: open that file to see it.`;
  // Under the status when a file is shown, which the status keeps naming.
  if (held) panel.setStatusNote(text); else panel.setStatus(text);
}

// Whether a view is being set from a link or the history (for the tests).
export function restoringView() {
  return restoring;
}
