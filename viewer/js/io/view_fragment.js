// A view written in a URL's fragment and read back: "v=1&file=NAME&size=N&tab=spiral&cam=…".
// The fragment comes from outside the page (a link anyone can write), so reading it is
// defensive: a fragment too long, of another version, or not of key=value parts is no view at
// all; a key given twice, or of other letters, is dropped; every value is text of bounded length
// that each part reads again with the readers below, which give null for anything out of bounds.
// Nothing read here is ever fetched, opened as a path or run.

export const VIEW_VERSION = '1';
export const MAX_FRAGMENT = 4096;
export const MAX_VALUE = 512;
const KEY = /^[a-z][a-z0-9_]{0,15}$/;

// Map of key -> text from a fragment (with or without its '#'); an empty Map when it is no view.
export function parseFragment(fragment) {
  const parts = new Map();
  if (typeof fragment !== 'string') return parts;
  const text = fragment.startsWith('#') ? fragment.slice(1) : fragment;
  if (text === '' || text.length > MAX_FRAGMENT) return parts;
  const twice = new Set();
  for (const piece of text.split('&')) {
    const eq = piece.indexOf('=');
    if (eq <= 0) continue;
    const key = piece.slice(0, eq);
    const value = decoded(piece.slice(eq + 1));
    if (!KEY.test(key) || value === null || value.length > MAX_VALUE) continue;
    if (parts.has(key)) twice.add(key);
    parts.set(key, value);
  }
  for (const key of twice) parts.delete(key);
  if (parts.get('v') !== VIEW_VERSION) return new Map();
  parts.delete('v');
  return parts;
}

function decoded(text) {
  try {
    return decodeURIComponent(text.replace(/\+/g, ' '));
  } catch {
    return null;
  }
}

// The fragment (with its '#') of entries [[key, text], ...] in their order; entries whose text
// is null or undefined are left out. Commas stay as they are, for lists that read as lists.
export function formatFragment(entries) {
  const out = [`v=${VIEW_VERSION}`];
  for (const [key, value] of entries) {
    if (value === null || value === undefined) continue;
    out.push(`${key}=${encodeURIComponent(String(value)).replace(/%2C/g, ',')}`);
  }
  return `#${out.join('&')}`;
}

// ---- readers of one value: each gives null for text it does not accept ----------------------

const DECIMAL = /^-?(\d{1,20}(\.\d{0,20})?|\.\d{1,20})(e[+-]?\d{1,3})?$/i;

// A finite number written in decimals (no hex, no Infinity, no blanks) within [min, max].
export function readNumber(text, min, max) {
  if (typeof text !== 'string' || !DECIMAL.test(text)) return null;
  const x = Number(text);
  return Number.isFinite(x) && x >= min && x <= max ? x : null;
}

// A whole number of digits only within [min, max].
export function readWhole(text, min, max) {
  if (typeof text !== 'string' || !/^\d{1,16}$/.test(text)) return null;
  const x = Number(text);
  return Number.isSafeInteger(x) && x >= min && x <= max ? x : null;
}

// count numbers, comma-separated, each within [-bound, bound].
export function readNumbers(text, count, bound) {
  if (typeof text !== 'string') return null;
  const pieces = text.split(',');
  if (pieces.length !== count) return null;
  const xs = pieces.map((p) => readNumber(p, -bound, bound));
  return xs.includes(null) ? null : xs;
}

// Comma-separated pieces read each by its reader (readers[i] for piece i), the last reader
// taking the rest of the text, commas and all: the values, or null when any reader refuses.
export function readList(text, readers) {
  if (typeof text !== 'string' || readers.length === 0) return null;
  const pieces = text.split(',');
  if (pieces.length < readers.length) return null;
  const values = readers.map((read, i) => read(i < readers.length - 1 ? pieces[i] : pieces.slice(i).join(',')));
  return values.includes(null) ? null : values;
}

// One of the names allowed.
export function readChoice(text, allowed) {
  return allowed.includes(text) ? text : null;
}

// A comma-separated set of names, each allowed and none twice (the empty text: none of them).
export function readNameSet(text, allowed) {
  if (typeof text !== 'string') return null;
  if (text === '') return new Set();
  const names = text.split(',');
  const set = new Set(names);
  if (set.size !== names.length || names.some((n) => !allowed.includes(n))) return null;
  return set;
}

// A file's name as a link may name it: printable, without path separators, at most 255 long.
export function readFileName(text) {
  if (typeof text !== 'string' || text === '' || text.length > 255) return null;
  return /[\u0000-\u001f\u007f/\\]/.test(text) ? null : text;
}

// A name of something in the file (a record, a feature's type or ID): printable text of 1 to max
// letters. It is only ever compared with the file's own names.
export function readName(text, max) {
  if (typeof text !== 'string' || text === '' || text.length > max) return null;
  return /[\u0000-\u001f\u007f]/.test(text) ? null : text;
}

// A hash as hex digits of the length given.
export function readHex(text, length) {
  return typeof text === 'string' && text.length === length && /^[0-9a-f]+$/.test(text) ? text : null;
}
