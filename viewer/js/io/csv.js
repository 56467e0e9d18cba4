// Streaming reader for the two CSV layouts the viewer draws, helixgen's spiral CSV and
// velkor_host's frames CSV, told by the header lines below (a test holds them to the programs'
// declarations of their columns).
// Bytes go in through push() in chunks of any size; numbers are decoded by hand
// straight into growing typed arrays, one set per strand, so a file of ten million
// lines never becomes ten million strings or objects.
import { GEOMETRY_NAMES } from './geometry_table.js';

export const SPIRAL_HEADER = 'strand,index,x,y,z,phase,amplitude,dimension,base,geometry';
export const FRAMES_HEADER =
  'frame,strand,vertex,start,x,y,z,hue,saturation,value,dimension,base,tetramer,' +
  'trans_a,trans_c,trans_g,trans_t';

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
  // sizeHint: the file's byte count, used to size the arrays up front. kind ('spiral' or
  // 'frames'), when given, reads a run of data lines cut from the middle of such a file: no header,
  // line numbers counted from the run's first line, and the strands' balance left to the caller.
  constructor(sizeHint = 0, kind = null) {
    this.sizeHint = sizeHint;
    this.kind = null;
    this.part = kind !== null;
    this.line = 0;            // number of the line being read, from 1
    this.strands = null;
    this.frameSet = new Set(); // frame numbers seen (frames files)
    this.lastFrame = -1;
    this.tail = null;         // bytes of a line split across chunks
    this.pos = 0;             // cursor inside the current line
    this.end = 0;             // end of the current line (exclusive, CR dropped)
    this.buf = null;
    if (this.part) this.makeStrands(kind);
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
    let text = '';
    for (let i = start; i < end && i < start + 200; i++) text += String.fromCharCode(buf[i]);
    const kind = headerKind(buf.subarray(start, end));
    if (kind === null) {
      const shown = text.replace(/[^\x20-\x7e]/g, '?').slice(0, 80);
      throw new CsvError(1, `not a helixgen spiral CSV or a velkor_host frames CSV (header "${shown}")`);
    }
    this.makeStrands(kind);
  }

  makeStrands(kind) {
    this.kind = kind;
    const perLine = kind === 'spiral' ? 62 : 80;  // the shortest lines are about this long
    const cap = Math.ceil(this.sizeHint / perLine / 2) + 16;
    this.strands = [new Strand(kind, cap), new Strand(kind, cap)];
  }

  spiralLine() {
    const strand = this.strandField();
    const index = this.intField('index', 0, 2147483647);
    const s = this.strands[strand - 1];
    if (s.count === s.capacity) s.alloc(s.capacity * 2);
    const n = s.count;
    s.position[3 * n] = this.coordField('x');
    s.position[3 * n + 1] = this.coordField('y');
    s.position[3 * n + 2] = this.coordField('z');
    this.skipField('phase');
    s.amplitude[n] = this.numField('amplitude');
    const g = this.intField('dimension', 0, 7);
    s.base[n] = this.letterField();
    this.nameField(g);
    s.index[n] = index;
    s.code[n] = g;
    s.count = n + 1;
  }

  framesLine() {
    const frame = this.intField('frame', 0, 2147483647);
    const strand = this.strandField();
    const vertex = this.intField('vertex', 0, 2147483647);
    this.intField('start', 0, 2147483647);
    const s = this.strands[strand - 1];
    if (s.count === s.capacity) s.alloc(s.capacity * 2);
    const n = s.count;
    s.position[3 * n] = this.coordField('x');
    s.position[3 * n + 1] = this.coordField('y');
    s.position[3 * n + 2] = this.coordField('z');
    const h = this.numField('hue'), sat = this.numField('saturation'), val = this.numField('value');
    hsvToRgb8(h, sat, val, s.rgb, 3 * n);
    s.code[n] = this.intField('dimension', 1, 8);
    s.base[n] = this.letterField();
    s.tetramer[n] = this.intField('tetramer', 0, 255);
    for (const name of ['trans_a', 'trans_c', 'trans_g', 'trans_t']) this.skipField(name);
    if (this.pos !== this.end + 1) this.fail('too many fields');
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

  // The last spiral field: the geometry's name, which must match its index.
  nameField(g) {
    const b = this.buf, name = GEOMETRY_NAMES[g];
    const p = this.pos, end = this.end;
    let ok = end - p === name.length;
    for (let i = 0; ok && i < name.length; i++) ok = b[p + i] === name.charCodeAt(i);
    if (!ok) {
      let got = '';
      for (let i = p; i < end && i < p + 20; i++) got += String.fromCharCode(b[i]);
      if (got.includes(',')) this.fail('too many fields');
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

// 'spiral' or 'frames' for a header line's bytes (without its line end or byte order mark), else
// null.
export function headerKind(bytes) {
  const is = (h) => bytes.length === h.length && h.split('').every((c, i) => bytes[i] === c.charCodeAt(0));
  return is(SPIRAL_HEADER) ? 'spiral' : is(FRAMES_HEADER) ? 'frames' : null;
}

// Reads a Blob/File in slices, reporting progress as (bytesDone, bytesTotal); with kind, the blob
// is a run of whole data lines of such a file (see CsvReader).
export async function readBlob(blob, onProgress, sliceBytes = 8 << 20, kind = null) {
  const reader = new CsvReader(blob.size, kind);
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
