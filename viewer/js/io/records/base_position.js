// Positions in a multi-record genome, as people count them and as the page counts them. The
// page's base index is 0-based in the joined sequence a program reads (helixgen's or the
// engine's, see record_index.js); people name a base by its record and its 1-based position in
// it, as every annotation format counts. Go to base takes either.

const kPrograms = ['helixgen', 'engine'];
const names = new WeakMap();  // index → { exact, folded } name lookups, built once

// A whole number as people type it: digits, grouped by commas in threes or by underscores
// ('4,639,675', '4_639_675'); NaN for anything else.
export function wholeNumberOf(text) {
  if (!/^(\d+|\d{1,3}(,\d{3})+|\d+(_\d+)+)$/.test(text)) return NaN;
  const n = Number(text.replace(/[,_]/g, ''));
  return Number.isSafeInteger(n) ? n : NaN;
}

const grouped = (n) => n.toLocaleString('en-US');

const AMBIGUOUS = -2;

function lookUps(index) {
  let found = names.get(index);
  if (!found) {
    const exact = new Map();   // name → record, AMBIGUOUS when two share it
    const folded = new Map();  // the same by lower-case name
    const add = (map, key, i) => map.set(key, map.has(key) ? AMBIGUOUS : i);
    index.records.forEach((r, i) => {
      add(exact, r.name, i);
      add(folded, r.name.toLowerCase(), i);
    });
    found = { exact, folded };
    names.set(index, found);
  }
  return found;
}

// The record named name: its exact name first, else the one record whose name differs only in
// case; -1 when none fits, -2 when two or more do (two records of one name, or 'plas' for
// 'Plas' and 'PLAS').
export function recordNamed(index, name) {
  const { exact, folded } = lookUps(index);
  if (exact.has(name)) return exact.get(name);
  const i = folded.get(name.toLowerCase());
  return i === undefined ? -1 : i;
}

function checkProgram(program) {
  if (!kPrograms.includes(program)) throw new Error(`program is 'helixgen' or 'engine', not ${program}`);
}

// The record that holds base baseIndex of program's joined sequence and the 1-based position in
// it: { record, position }, or null when the index is outside the sequence. Records without a base
// hold none. O(log records).
export function locateBase(index, baseIndex, program = 'helixgen') {
  checkProgram(program);
  const rs = index.records;
  if (!Number.isInteger(baseIndex) || baseIndex < 0 || baseIndex >= index.bases[program]) return null;
  let lo = 0, hi = rs.length - 1;  // the last record starting at or before baseIndex
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (rs[mid][program].start <= baseIndex) lo = mid; else hi = mid - 1;
  }
  // Empty records share their start with the next one: the base is in the last of them.
  return { record: lo, position: baseIndex - rs[lo][program].start + 1 };
}

// Where the whole view marks a record's start: [{ record, baseIndex }] for each record that holds
// a base in program's sequence, in file order (an empty record would share its mark with the next).
export function recordStarts(index, program = 'helixgen') {
  checkProgram(program);
  const out = [];
  index.records.forEach((r, i) => { if (r[program].length > 0) out.push({ record: i, baseIndex: r[program].start }); });
  return out;
}

// The read-out's words for a base: 'chr2:1,234 (base index 3,000,233)', or '' outside the
// sequence. A file of one record still names it.
export function describeBase(index, baseIndex, program = 'helixgen') {
  const at = locateBase(index, baseIndex, program);
  if (!at) return '';
  return `${index.records[at.record].name}:${grouped(at.position)} (base index ${grouped(baseIndex)})`;
}

const refuse = (message) => ({ ok: false, message });

// What Go to base was given, read against the file's records: 'record:position' (1-based),
// a record's name alone (its first base), or a plain 0-based base index. Gives { ok: true,
// baseIndex, record, position }: baseIndex 0-based in program's joined sequence, record the
// record's place in index.records, position 1-based in the record; or { ok: false, message }
// saying what is wrong. A name holding ':' is found whole before the text is split at its last
// ':'. A plain number is always a base index, even where a record is named by digits ('1:5' for
// it).
export function parseGoTo(text, index, program = 'helixgen') {
  checkProgram(program);
  const t = String(text).trim();
  const total = index.bases[program];
  if (t === '') return refuse('type a base: record:position (from 1), or a base index (from 0)');
  if (/^[\d,_]+$/.test(t)) {
    const n = wholeNumberOf(t);
    if (Number.isNaN(n)) return refuse(`'${t}' is not a whole number (group digits by commas in threes or by underscores)`);
    if (n >= total) {
      return refuse(total === 0 ? 'this genome holds no base'
        : `base index ${grouped(n)} is past the end: the ${program === 'engine' ? "engine's" : 'joined'} sequence holds ${grouped(total)} bases, indices 0 to ${grouped(total - 1)}`);
    }
    const at = locateBase(index, n, program);
    return { ok: true, baseIndex: n, record: at.record, position: at.position };
  }
  let i = recordNamed(index, t);
  let posText = '1';
  if (i === AMBIGUOUS) return ambiguous(index, t);
  if (i < 0) {
    const colon = t.lastIndexOf(':');
    if (colon < 0) return refuse(`no record is named '${t}'${knownNames(index)}`);
    const name = t.slice(0, colon).trim();
    posText = t.slice(colon + 1).trim();
    i = recordNamed(index, name);
    if (i === AMBIGUOUS) return ambiguous(index, name);
    if (i < 0) return refuse(`no record is named '${name}'${knownNames(index)}`);
    if (posText === '') return refuse(`no position after '${name}:'; positions count from 1`);
  }
  const r = index.records[i];
  const position = wholeNumberOf(posText);
  if (Number.isNaN(position)) return refuse(`position '${posText}' is not a whole number`);
  if (position === 0) return refuse(`positions count from 1: ${r.name}:1 is its first base`);
  const span = r[program];
  if (r.length === 0) return refuse(`record ${r.name} holds no base`);
  if (position > r.length) return refuse(`${r.name} holds ${grouped(r.length)} bases: position ${grouped(position)} is past its end`);
  if (position > span.length) {
    return refuse(`${r.name}:${grouped(position)} is past the engine's first ${grouped(total)} bases, all it reads of this file`);
  }
  return { ok: true, baseIndex: span.start + position - 1, record: i, position };
}

// For a refusal: the first few names the file has.
function knownNames(index) {
  const rs = index.records;
  if (rs.length === 0) return ': this file has no record (no header line)';
  const shown = rs.slice(0, 5).map((r) => r.name).join(', ');
  return ` (this file's ${rs.length === 1 ? 'record is' : `${grouped(rs.length)} records are`} ${shown}${rs.length > 5 ? ', …' : ''})`;
}

// For a name that fits more than one record: which, and what works instead.
function ambiguous(index, name) {
  const lower = name.toLowerCase();
  const fits = index.records.filter((r) => r.name.toLowerCase() === lower);
  const shown = fits.slice(0, 3).map((r) => `${r.name} at base index ${grouped(r.helixgen.start)}`).join(', ');
  return refuse(`'${name}' names ${fits.length} records (${shown}${fits.length > 3 ? ', …' : ''}); type a base index instead`);
}
