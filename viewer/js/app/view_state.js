// The view as a link holds it, in the URL's fragment: which file (name, size, hash of its ends)
// and then one named part per feature (the tab, the camera, the base marked, ...). Each feature
// registers its part here with registerViewPart; this module alone writes the fragment, reads a
// link's, restores it when its file is opened, and walks back and forward between the views the
// user went to.
//
// A part is {read() -> text | null, apply(text | null, from), stage}: read says the part of the
// view shown (null: nothing to say, left out of the link); apply sets it from a link's text, which
// it checks with io/view_fragment.js's readers and leaves at the view's default when it is null or
// refused. from is 'link' (the page opened with it) or 'history' (back or forward); apply may
// resolve with a note for the user (what it could not restore), said under the status once the
// view is set. Stages run in this order: 'load' parts before the file's view is drawn (what the
// view is made of: the tab, a count), 'record' parts once the file is drawn and its records
// listed (the record shown alone, which draws it again with the 'load' parts), 'view' parts then,
// 'last' parts after those (the camera, which a base gone to would move).
import { parseFragment, formatFragment, readFileName, readWhole, readHex } from '../io/view_fragment.js';
import { fileIdentity, sameFile, HASH_HEX } from '../io/file_identity.js';
import { fmt } from '../io/numbers.js';
import * as panel from './panel.js';

const STAGES = ['load', 'record', 'view', 'last'];
const parts = new Map();  // key -> {read, apply, stage}
const FILE_KEYS = ['file', 'size', 'sha'];

let held = null;        // identity of the file shown, once known
let linked = null;      // {identity, values: Map} of the link the page was opened with, until its file comes
let openings = 0;       // files begun to open: one that a newer file followed sets nothing
let restoring = false;  // a view is being set from a link or from history: no entries of its own
let restoringFrom = null;  // {link, from} while restoring: what a record shown again is drawn with
let notes = [];         // what the parts could not restore, said once the view is set
let moving = false;     // a move is under way: a move within it is part of it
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

async function applyStage(stage, values, from) {
  for (const [key, part] of parts) {
    if (part.stage !== stage) continue;
    try {
      const note = await part.apply(values.has(key) ? values.get(key) : null, from);
      if (typeof note === 'string' && note) notes.push(note);
    } catch {
      // A part that cannot be set stays as the view made it.
    }
  }
}

// Sets the view from link's values, from 'link' or 'history', through run(); the notes of the
// parts are said when it is done.
async function restore(link, from, run) {
  restoring = true;
  restoringFrom = { link, from };
  notes = [];
  try {
    await run();
  } finally {
    restoring = false;
    restoringFrom = null;
  }
  if (notes.length) panel.setStatusNote(notes.join('; '));
  notes = [];
}

// Whether a stage's parts say other than the link's values.
function differs(stage, values) {
  for (const [key, part] of parts) {
    if (part.stage === stage && (values.get(key) ?? null) !== part.read()) return true;
  }
  return false;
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
export async function loading({ link, match, from = 'link' }) {
  if (match) await applyStage('load', link.values, from);
}

// While a view is being set: what to hand to loading() for a record drawn again as part of it
// (the link's 'load' parts); null otherwise.
export function restoringLoad() {
  return restoringFrom && restoringFrom.link ? { link: restoringFrom.link, match: true, from: restoringFrom.from } : null;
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
    await restore(link, 'link', async () => {
      await applyStage('record', link.values, 'link');
      await applyStage('view', link.values, 'link');
      await applyStage('last', link.values, 'link');
    });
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
  if (restoring || moving) return run();
  writeEntry('replace');
  moving = true;
  let done;
  try {
    done = await run();
  } finally {
    moving = false;
  }
  if (done) writeEntry('push');
  return done;
}

// A part of a link's view that waited for what it needs (an annotation opened after the file) is
// set by run() now, as the link's view and not as a move; the entry standing takes it. run may
// resolve with a note for the user.
export async function restoreLater(run) {
  let note = null;
  await restore(null, 'link', async () => { note = await run(); });
  if (typeof note === 'string' && note) panel.setStatusNote(note);
  writeEntry('replace');
}

// The identity of the file shown ({name, size, hash}), or null until it is known.
export function shownFile() {
  return held;
}

// Back or forward: the entry's view, when it is of the file shown.
async function travel() {
  const link = readLink(location.hash);
  if (!link) return;
  if (!held || !sameFile(link.identity, held)) {
    // A view of another file (a link pasted, or a step back past the file opened): it waits for
    // that file, as a link the page opened with does.
    awaitFile(link);
    return;
  }
  await restore(link, 'history', async () => {
    // Another record is drawn with the entry's 'load' parts; else 'load' parts that differ draw
    // what is shown again.
    if (differs('record', link.values)) await applyStage('record', link.values, 'history');
    if (differs('load', link.values)) {
      await applyStage('load', link.values, 'history');
      await hooks.rerun();
    }
    await applyStage('view', link.values, 'history');
    await applyStage('last', link.values, 'history');
  });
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
