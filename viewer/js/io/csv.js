// Streaming reader for the two CSV layouts the viewer draws, helixgen's spiral CSV and
// velkor_host's frames CSV. Each layout is known by the columns below, which the reader finds by
// name in the file's header line: in any order, with any other columns skipped (a test holds the
// names to the programs' declarations of their columns).
// Bytes go in through push() in chunks of any size; numbers are decoded by hand
// straight into growing typed arrays, one set per strand, so a file of ten million
// lines never becomes ten million strings or objects.
import { GEOMETRY_NAMES } from './geometry_table.js';

// The columns each layout's reader uses; a header holding all of one list, and not all of the
// other, is that layout.
export const SPIRAL_COLUMNS = ['strand', 'index', 'x', 'y', 'z', 'amplitude', 'dimension', 'base', 'geometry'];
export const FRAMES_COLUMNS = ['frame', 'strand', 'vertex', 'x', 'y', 'z', 'hue', 'saturation', 'value',
  'dimension', 'base', 'tetramer'];
const COLUMNS = { spiral: SPIRAL_COLUMNS, frames: FRAMES_COLUMNS };
// What a line's reader does with each of its fields: 0 skips it, k reads the layout's k-th column.
const S_STRAND = 1, S_INDEX = 2, S_X = 3, S_Y = 4, S_Z = 5, S_AMPLITUDE = 6, S_DIMENSION = 7, S_BASE = 8,
  S_GEOMETRY = 9;
const F_FRAME = 1, F_STRAND = 2, F_VERTEX = 3, F_X = 4, F_Y = 5, F_Z = 6, F_HUE = 7, F_SATURATION = 8,
  F_VALUE = 9, F_DIMENSION = 10, F_BASE = 11, F_TETRAMER = 12;

const NL = 10, CR = 13, COMMA = 44, MINUS = 45, PLUS = 43, DOT = 46, ZERO = 48;
// Bytes; a longer line means the file is not one of ours.
export const MAX_LINE = 4096;

// The largest coordinate, in size, that the view still draws: measured in headless Chromium's
// WebGL with two points at (-m, -m, -m) and (m, m, m) and a small spiral between, the view showed
// its points up to m = 2.18e37 and nothing from there on (its camera's range no longer fits a
// 32-bit float). A power of ten below that leaves room for other GPUs' rounding.
export const VIEW_COORD_LIMIT = 1e37;

const POW10 = new Float64Array(309);
POW10[0] = 1;
for (let i = 1; i < POW10.length; i++) POW10[i] = POW10[i - 1] * 10;

// A line the reader refuses; failure is the page's {kind: 'csv', message} of it, with the line
// (0 for the whole file) and the message without its line, so a reader of a run cut from a file
// can number the line in the whole file.
export class CsvError extends Error {
  constructor(line, message) {
    super(line > 0 ? `line ${line}: ${message}` : message);
    this.line = line;
    this.failure = { kind: 'csv', message: this.message, line, detail: message };
  }
}

// The points of one strand.  Arrays are allocated with room to spare and grown by
// doubling; only the first `count` entries are meaningful.
class Strand {
  constructor(kind, capacity) {
    this.kind = kind;
    this.count = 0;
    this.alloc(Math.max(16, capacity | 0));
  }

  alloc(cap) {
    const old = this.capacity ? this : null;
    this.capacity = cap;
    const grow = (Type, n, prev) => {
      const a = new Type(cap * n);
      if (prev) a.set(prev.subarray(0, this.count * n));
      return a;
    };
    this.position = grow(Float32Array, 3, old && old.position);
    this.index = grow(Int32Array, 1, old && old.index);       // index, or vertex in its frame
    this.code = grow(Uint8Array, 1, old && old.code);         // geometry 0..7, or dimension 1..8
    this.base = grow(Uint8Array, 1, old && old.base);         // letter code
    if (this.kind === 'spiral') {
      this.amplitude = grow(Float32Array, 1, old && old.amplitude);
    } else {
      this.frame = grow(Int32Array, 1, old && old.frame);
      this.tetramer = grow(Uint8Array, 1, old && old.tetramer);
      this.rgb = grow(Uint8Array, 3, old && old.rgb);
    }
  }

  // Views trimmed to the filled part.
  trimmed() {
    const n = this.count;
    const out = {
      count: n,
      position: this.position.subarray(0, 3 * n),
      index: this.index.subarray(0, n),
      code: this.code.subarray(0, n),
      base: this.base.subarray(0, n),
    };
    if (this.kind === 'spiral') out.amplitude = this.amplitude.subarray(0, n);
    else {
      out.frame = this.frame.subarray(0, n);
      out.tetramer = this.tetramer.subarray(0, n);
      out.rgb = this.rgb.subarray(0, 3 * n);
    }
    return out;
  }
}

// HSV (hue in degrees, saturation and value 0..1) to 8-bit RGB, written at out[o..o+2].
export function hsvToRgb8(h, s, v, out, o) {
  if (!(s > 0)) s = 0; else if (s > 1) s = 1;
  if (!(v > 0)) v = 0; else if (v > 1) v = 1;
  h = ((h % 360) + 360) % 360;
  if (!Number.isFinite(h)) h = 0;
  const hh = h / 60;
  const i = Math.floor(hh) % 6;
  const f = hh - Math.floor(hh);
  const p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  let r, g, b;
  switch (i) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
  }
  out[o] = Math.round(r * 255);
  out[o + 1] = Math.round(g * 255);
  out[o + 2] = Math.round(b * 255);
}

export class CsvReader {
  // sizeHint: the file's byte count, used to size the arrays up front. header (the file's header
  // line, as text), when given, reads a run of data lines cut from the middle of such a file: no
  // header, line numbers counted from the run's first line, and the strands' balance left to the
  // caller.
  constructor(sizeHint = 0, header = null) {
    this.sizeHint = sizeHint;
    this.kind = null;
    this.ops = null;          // per field of a line: 0 or the layout's column, from 1
    this.names = null;        // the header's column names
    this.at = null;           // where the layout's columns are among the fields, and the count
    this.inOrder = false;     // whether at rises
    this.gap = null;          // per entry of at: 1 when other fields come before it
    this.part = header !== null;
    this.line = 0;            // number of the line being read, from 1
    this.strands = null;
    this.frameSet = new Set(); // frame numbers seen (frames files)
    this.lastFrame = -1;
    this.tail = null;         // bytes of a line split across chunks
    this.pos = 0;             // cursor inside the current line
    this.end = 0;             // end of the current line (exclusive, CR dropped)
    this.buf = null;
    if (this.part) this.useHeader(header);
  }

  push(chunk) {
    let start = 0;
    if (this.tail) {
      const nl = chunk.indexOf(NL);
      if (nl < 0) {
        this.tail = concat(this.tail, chunk);
        if (this.tail.length > MAX_LINE) this.fail('line too long');
        return;
      }
      const joined = concat(this.tail, chunk.subarray(0, nl));
      this.tail = null;
      this.takeLine(joined, 0, joined.length);
      start = nl + 1;
    }
    for (;;) {
      const nl = chunk.indexOf(NL, start);
      if (nl < 0) break;
      this.takeLine(chunk, start, nl);
      start = nl + 1;
    }
    if (start < chunk.length) {
      if (chunk.length - start > MAX_LINE) { this.line++; this.fail('line too long'); }
      this.tail = chunk.slice(start);
    }
  }

  finish() {
    if (this.tail) {
      const t = this.tail;
      this.tail = null;
      this.takeLine(t, 0, t.length);
    }
    if (this.kind === null) throw new CsvError(0, 'the file is empty');
    const [a, b] = this.strands;
    if (this.part) {
      return { kind: this.kind, lines: this.line, frameNumbers: [...this.frameSet], strands: [a.trimmed(), b.trimmed()] };
    }
    if (this.kind === 'spiral' && a.count !== b.count) {
      throw new CsvError(0, `strand 1 has ${a.count} points, strand 2 has ${b.count}`);
    }
    return {
      kind: this.kind,
      lines: a.count + b.count,
      frames: this.frameSet.size,
      strands: [a.trimmed(), b.trimmed()],
    };
  }

  // ---- one line -------------------------------------------------------------

  takeLine(buf, start, end) {
    this.line++;
    if (end > start && buf[end - 1] === CR) end--;
    if (this.kind === null) return this.takeHeader(buf, start, end);
    if (end === start) return;  // blank line
    this.buf = buf;
    this.pos = start;
    this.end = end;
    if (this.kind === 'spiral') this.spiralLine(); else this.framesLine();
  }

  takeHeader(buf, start, end) {
    if (end - start >= 3 && buf[start] === 0xef && buf[start + 1] === 0xbb && buf[start + 2] === 0xbf) {
      start += 3;  // byte order mark
    }
    this.useHeader(latin1(buf.subarray(start, end)), 1);
  }

  // line: where the header is refused (0 for a run's header, which is not in the run).
  useHeader(text, line = 0) {
    const layout = headerLayout(text);
    if (layout === null) {
      const shown = text.replace(/[^\x20-\x7e]/g, '?').slice(0, 80);
      throw new CsvError(line, `not a helixgen spiral CSV or a velkor_host frames CSV (header "${shown}")`);
    }
    const { kind } = layout;
    this.ops = layout.ops;
    this.names = layout.names;
    this.at = Int32Array.from([...COLUMNS[kind].map((name) => layout.names.indexOf(name)), layout.names.length]);
    this.inOrder = this.at.every((c, k) => k === 0 || c > this.at[k - 1]);
    this.gap = Uint8Array.from(this.at, (c, k) => (c - (k > 0 ? this.at[k - 1] + 1 : 0) > 0 ? 1 : 0));
    this.kind = kind;
    const perLine = kind === 'spiral' ? 62 : 80;  // the shortest lines are about this long
    const cap = Math.ceil(this.sizeHint / perLine / 2) + 16;
    this.strands = [new Strand(kind, cap), new Strand(kind, cap)];
  }

  // The usual file names the columns in COLUMNS's order, other columns anywhere between: its
  // fields are read straight into the arrays; other orders are read field by field (ordered...Line).
  spiralLine() {
    if (!this.inOrder) return this.orderedSpiralLine();
    const gap = this.gap;
    if (gap[0]) this.skipTo(0);
    const strand = this.strandField();
    if (gap[1]) this.skipTo(1);
    const index = this.intField('index', 0, 2147483647);
    const s = this.strands[strand - 1];
    if (s.count === s.capacity) s.alloc(s.capacity * 2);
    const n = s.count;
    if (gap[2]) this.skipTo(2);
    s.position[3 * n] = this.coordField('x');
    if (gap[3]) this.skipTo(3);
    s.position[3 * n + 1] = this.coordField('y');
    if (gap[4]) this.skipTo(4);
    s.position[3 * n + 2] = this.coordField('z');
    if (gap[5]) this.skipTo(5);
    s.amplitude[n] = this.numField('amplitude');
    if (gap[6]) this.skipTo(6);
    const g = this.intField('dimension', 0, 7);
    if (gap[7]) this.skipTo(7);
    s.base[n] = this.letterField();
    if (gap[8]) this.skipTo(8);
    this.nameField(g);
    if (gap[9]) this.skipTo(9);
    this.lineEnd();
    s.index[n] = index;
    s.code[n] = g;
    s.count = n + 1;
  }

  // Skips the fields before the layout's k-th column (k past the last: the line's last fields).
  skipTo(k) {
    const at = this.at;
    for (let c = k > 0 ? at[k - 1] + 1 : 0; c < at[k]; c++) this.skipField(this.names[c]);
  }

  framesLine() {
    if (!this.inOrder) return this.orderedFramesLine();
    const gap = this.gap;
    if (gap[0]) this.skipTo(0);
    const frame = this.intField('frame', 0, 2147483647);
    if (gap[1]) this.skipTo(1);
    const strand = this.strandField();
    if (gap[2]) this.skipTo(2);
    const vertex = this.intField('vertex', 0, 2147483647);
    const s = this.strands[strand - 1];
    if (s.count === s.capacity) s.alloc(s.capacity * 2);
    const n = s.count;
    if (gap[3]) this.skipTo(3);
    s.position[3 * n] = this.coordField('x');
    if (gap[4]) this.skipTo(4);
    s.position[3 * n + 1] = this.coordField('y');
    if (gap[5]) this.skipTo(5);
    s.position[3 * n + 2] = this.coordField('z');
    if (gap[6]) this.skipTo(6);
    const h = this.numField('hue');
    if (gap[7]) this.skipTo(7);
    const sat = this.numField('saturation');
    if (gap[8]) this.skipTo(8);
    const val = this.numField('value');
    hsvToRgb8(h, sat, val, s.rgb, 3 * n);
    if (gap[9]) this.skipTo(9);
    s.code[n] = this.intField('dimension', 1, 8);
    if (gap[10]) this.skipTo(10);
    s.base[n] = this.letterField();
    if (gap[11]) this.skipTo(11);
    s.tetramer[n] = this.intField('tetramer', 0, 255);
    if (gap[12]) this.skipTo(12);
    this.lineEnd();
    s.index[n] = vertex;
    s.frame[n] = frame;
    if (frame !== this.lastFrame) { this.frameSet.add(frame); this.lastFrame = frame; }
    s.count = n + 1;
  }

  // Lines whose columns come in another order: each field read as its column says, into locals,
  // stored once the line has them all.
  orderedSpiralLine() {
    const ops = this.ops;
    let strand = 0, index = 0, x = 0, y = 0, z = 0, amplitude = 0, g = 0, base = 0, name = 0;
    for (let c = 0; c < ops.length; c++) {
      switch (ops[c]) {
        case S_STRAND: strand = this.strandField(); break;
        case S_INDEX: index = this.intField('index', 0, 2147483647); break;
        case S_X: x = this.coordField('x'); break;
        case S_Y: y = this.coordField('y'); break;
        case S_Z: z = this.coordField('z'); break;
        case S_AMPLITUDE: amplitude = this.numField('amplitude'); break;
        case S_DIMENSION: g = this.intField('dimension', 0, 7); break;
        case S_BASE: base = this.letterField(); break;
        case S_GEOMETRY: name = this.pos; this.skipField('geometry'); break;
        default: this.skipField(this.names[c]);
      }
    }
    this.lineEnd();
    const end = this.pos;
    this.pos = name;
    this.nameField(g);  // the dimension may come after the name
    this.pos = end;
    const s = this.strands[strand - 1];
    if (s.count === s.capacity) s.alloc(s.capacity * 2);
    const n = s.count;
    s.position[3 * n] = x;
    s.position[3 * n + 1] = y;
    s.position[3 * n + 2] = z;
    s.amplitude[n] = amplitude;
    s.base[n] = base;
    s.index[n] = index;
    s.code[n] = g;
    s.count = n + 1;
  }

  orderedFramesLine() {
    const ops = this.ops;
    let frame = 0, strand = 0, vertex = 0, x = 0, y = 0, z = 0, h = 0, sat = 0, val = 0, dim = 0, base = 0,
      tetramer = 0;
    for (let c = 0; c < ops.length; c++) {
      switch (ops[c]) {
        case F_FRAME: frame = this.intField('frame', 0, 2147483647); break;
        case F_STRAND: strand = this.strandField(); break;
        case F_VERTEX: vertex = this.intField('vertex', 0, 2147483647); break;
        case F_X: x = this.coordField('x'); break;
        case F_Y: y = this.coordField('y'); break;
        case F_Z: z = this.coordField('z'); break;
        case F_HUE: h = this.numField('hue'); break;
        case F_SATURATION: sat = this.numField('saturation'); break;
        case F_VALUE: val = this.numField('value'); break;
        case F_DIMENSION: dim = this.intField('dimension', 1, 8); break;
        case F_BASE: base = this.letterField(); break;
        case F_TETRAMER: tetramer = this.intField('tetramer', 0, 255); break;
        default: this.skipField(this.names[c]);
      }
    }
    this.lineEnd();
    const s = this.strands[strand - 1];
    if (s.count === s.capacity) s.alloc(s.capacity * 2);
    const n = s.count;
    s.position[3 * n] = x;
    s.position[3 * n + 1] = y;
    s.position[3 * n + 2] = z;
    hsvToRgb8(h, sat, val, s.rgb, 3 * n);
    s.code[n] = dim;
    s.base[n] = base;
    s.tetramer[n] = tetramer;
    s.index[n] = vertex;
    s.frame[n] = frame;
    if (frame !== this.lastFrame) { this.frameSet.add(frame); this.lastFrame = frame; }
    s.count = n + 1;
  }

  // ---- fields ---------------------------------------------------------------
  // Each reads one field at this.pos and leaves this.pos after its comma (or one
  // past the line's end for the last field).

  fail(message) {
    throw new CsvError(this.line, message);
  }

  // Ends the current field at this.pos; a field runs to a comma or the line's end.
  closeField(what) {
    if (this.pos < this.end) {
      if (this.buf[this.pos] !== COMMA) this.fail(`${what}: unexpected "${String.fromCharCode(this.buf[this.pos])}"`);
    } else if (this.pos > this.end) {
      this.fail(`${what}: missing field`);
    }
    this.pos++;
  }

  strandField() {
    const b = this.buf, p = this.pos;
    if (p + 1 <= this.end && (b[p] === 49 || b[p] === 50) && (p + 1 === this.end || b[p + 1] === COMMA)) {
      this.pos = p + 2;
      return b[p] - ZERO;
    }
    this.fail('strand: expected 1 or 2');
  }

  intField(what, lo, hi) {
    const b = this.buf, end = this.end;
    let p = this.pos;
    if (p > end) this.fail(`${what}: missing field`);
    let neg = false;
    if (p < end && b[p] === MINUS) { neg = true; p++; }
    let v = 0, digits = 0;
    while (p < end) {
      const d = b[p] - ZERO;
      if (d < 0 || d > 9) break;
      v = v * 10 + d;
      digits++;
      p++;
    }
    if (digits === 0) this.fail(`${what}: expected an integer`);
    this.pos = p;
    this.closeField(what);
    if (neg) v = -v;
    if (v < lo || v > hi) this.fail(`${what}: ${v} is outside ${lo}..${hi}`);
    return v;
  }

  // A decimal number as C's printf writes it: optional sign, digits, optional
  // fraction, optional exponent; also nan and inf.
  numField(what) {
    const b = this.buf, end = this.end;
    let p = this.pos;
    if (p > end) this.fail(`${what}: missing field`);
    let neg = false;
    if (p < end && (b[p] === MINUS || b[p] === PLUS)) { neg = b[p] === MINUS; p++; }
    let mant = 0, digits = 0, exp = 0, any = false;
    while (p < end) {
      const d = b[p] - ZERO;
      if (d < 0 || d > 9) break;
      if (digits < 17) { mant = mant * 10 + d; if (mant > 0) digits++; } else exp++;
      any = true;
      p++;
    }
    if (p < end && b[p] === DOT) {
      p++;
      while (p < end) {
        const d = b[p] - ZERO;
        if (d < 0 || d > 9) break;
        if (digits < 17) { mant = mant * 10 + d; if (mant > 0) digits++; exp--; }
        any = true;
        p++;
      }
    }
    if (!any) {
      const word = this.wordAt(p);
      if (word === 'nan' || word === 'inf' || word === 'infinity') {
        this.pos = p + word.length;
        this.closeField(what);
        return word === 'nan' ? NaN : (neg ? -Infinity : Infinity);
      }
      this.fail(`${what}: expected a number`);
    }
    if (p < end && (b[p] === 101 || b[p] === 69)) {  // e or E
      p++;
      let eneg = false;
      if (p < end && (b[p] === MINUS || b[p] === PLUS)) { eneg = b[p] === MINUS; p++; }
      let e = 0, edigits = 0;
      while (p < end) {
        const d = b[p] - ZERO;
        if (d < 0 || d > 9) break;
        if (e < 10000) e = e * 10 + d;
        edigits++;
        p++;
      }
      if (edigits === 0) this.fail(`${what}: bad exponent`);
      exp += eneg ? -e : e;
    }
    this.pos = p;
    this.closeField(what);
    let v;
    if (mant === 0) v = 0;
    else if (exp >= 0) v = exp > 308 ? Infinity : mant * POW10[exp];
    else if (exp >= -308) v = mant / POW10[-exp];
    else v = exp < -630 ? 0 : mant / POW10[308] / POW10[-exp - 308];
    return neg ? -v : v;
  }

  // A coordinate: a number the view can draw. One nan or inf would make the bounds, and with them
  // the camera, not a number, and one beyond VIEW_COORD_LIMIT a camera whose range a 32-bit float
  // cannot hold: either way the view would stay blank.
  coordField(what) {
    const from = this.pos;
    const v = this.numField(what);
    if (Number.isFinite(v) && Math.abs(v) <= VIEW_COORD_LIMIT) return v;
    let text = '';
    for (let i = from; i < this.pos - 1 && i < from + 24; i++) text += String.fromCharCode(this.buf[i]);
    this.fail(Number.isFinite(v)
      ? `${what}: ${text} is beyond the largest coordinate the view draws (1e37 in size)`
      : `${what}: not a finite number (${text})`);
  }

  wordAt(p) {
    let w = '';
    for (let i = p; i < this.end && i < p + 8 && this.buf[i] !== COMMA; i++) {
      w += String.fromCharCode(this.buf[i] | 0x20);
    }
    return w;
  }

  skipField(what) {
    const b = this.buf, end = this.end;
    let p = this.pos;
    if (p > end) this.fail(`${what}: missing field`);
    while (p < end && b[p] !== COMMA) p++;
    this.pos = p;
    this.closeField(what);
  }

  letterField() {
    const b = this.buf, p = this.pos;
    if (p < this.end && b[p] !== COMMA && (p + 1 === this.end || b[p + 1] === COMMA)) {
      this.pos = p + 2;
      return b[p];
    }
    this.fail('base: expected one letter');
  }

  // A line holds as many fields as the header names: the last one read ends the line.
  lineEnd() {
    if (this.pos !== this.end + 1) this.fail('too many fields');
  }

  // The geometry's name, which must match the dimension g.
  nameField(g) {
    const b = this.buf, name = GEOMETRY_NAMES[g];
    const p = this.pos;
    let end = p;
    while (end < this.end && b[end] !== COMMA) end++;
    let ok = end - p === name.length;
    for (let i = 0; ok && i < name.length; i++) ok = b[p + i] === name.charCodeAt(i);
    if (!ok) {
      let got = '';
      for (let i = p; i < end && i < p + 20; i++) got += String.fromCharCode(b[i]);
      this.fail(`geometry "${got}" does not match dimension ${g} (${name})`);
    }
    this.pos = end + 1;
  }
}

function concat(a, b) {
  const out = new Uint8Array(a.length + b.length);
  out.set(a, 0);
  out.set(b, a.length);
  return out;
}

function latin1(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i++) text += String.fromCharCode(bytes[i]);
  return text;
}

// {kind, names, ops} of a header line's text (without its line end or byte order mark), or null
// when it holds neither layout's columns, or both's. A name given twice, or an empty one, is no
// column to find by name.
export function headerLayout(text) {
  const names = text.split(',');
  const seen = new Set(names);
  if (seen.size !== names.length || seen.has('')) return null;
  const holds = (columns) => columns.every((name) => seen.has(name));
  const spiral = holds(SPIRAL_COLUMNS), frames = holds(FRAMES_COLUMNS);
  if (spiral === frames) return null;
  const kind = spiral ? 'spiral' : 'frames';
  const ops = Uint8Array.from(names, (name) => COLUMNS[kind].indexOf(name) + 1);
  return { kind, names, ops };
}

// 'spiral' or 'frames' for a header line's bytes (without its line end or byte order mark), else
// null.
export function headerKind(bytes) {
  const layout = headerLayout(latin1(bytes));
  return layout === null ? null : layout.kind;
}

// Reads a Blob/File in slices, reporting progress as (bytesDone, bytesTotal); with header, the blob
// is a run of whole data lines of a file with that header line (see CsvReader).
export async function readBlob(blob, onProgress, sliceBytes = 8 << 20, header = null) {
  const reader = new CsvReader(blob.size, header);
  for (let off = 0; off < blob.size; off += sliceBytes) {
    const buf = new Uint8Array(await blob.slice(off, Math.min(blob.size, off + sliceBytes)).arrayBuffer());
    reader.push(buf);
    if (onProgress) await onProgress(Math.min(blob.size, off + sliceBytes), blob.size);
  }
  return reader.finish();
}

export function readBytes(bytes) {
  const reader = new CsvReader(bytes.length);
  reader.push(bytes);
  return reader.finish();
}
