// Streaming gunzip of a File or Blob for the reading workers: one gzip member, bgzip's run of
// small members, or any members laid one after another, decompressed piece by piece with no whole
// decompressed copy. Every member's length and check value are verified; a file that is cut short
// or damaged makes the stream error (a GunzipError with its failure) rather than end, so a reader
// can never take part of a file for the whole.
//
// The browser's DecompressionStream does the work where it can: it is about four times faster
// than a JavaScript inflater, but it takes one member only and errors on a second. A bgzip block
// says its own length in its header, so each is handed to it alone; a member that does not say
// its length is streamed to it to the end of the file, and if it objects (a second member, or
// damage) the rest is done by fflate, which reads members one after another, with the check
// values verified here.
import { BGZF_END, bgzfBlockSize, brokenGzip, endsBgzf, gzipHeaderLength } from './compression.js';

const WINDOW = 1 << 20;  // compressed bytes read at once while walking bgzip blocks
const IN_FLIGHT = 8;     // bgzip blocks being decompressed at once: the fastest of 4, 8, 16 and 32
const JUNK_SEEN = 64;          // bytes after a last member that are told from a cut trailer
const HEADER_READ = 1 << 16;  // bytes read to find where a member's header ends
export const HEAD_READ = 1 << 16;  // the file's first bytes read to tell bgzip from plain gzip
const FFLATE = '../../node_modules/fflate/esm/browser.js';

// What a decompression that cannot go on throws: failure is the page's {kind, message}.
export class GunzipError extends Error {
  constructor(failure) {
    super(failure.message);
    this.name = 'GunzipError';
    this.failure = failure;
  }
}

// CRC-32 tables for eight bytes a step (slicing by 8): table k gives a byte's CRC k bytes on.
const CRC_TABLES = (() => {
  const t = new Int32Array(8 * 256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c;
  }
  for (let n = 0; n < 256; n++) {
    for (let k = 1; k < 8; k++) t[k * 256 + n] = (t[(k - 1) * 256 + n] >>> 8) ^ t[t[(k - 1) * 256 + n] & 0xff];
  }
  return t;
})();

// The CRC-32 of gzip's trailer, continued over bytes from crc (0 to start).
export function crc32(crc, bytes) {
  const t = CRC_TABLES;
  let c = ~crc, i = 0;
  for (const end = bytes.length - 8; i <= end; i += 8) {
    const a = c ^ (bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (bytes[i + 3] << 24));
    c = t[1792 + (a & 0xff)] ^ t[1536 + ((a >>> 8) & 0xff)] ^ t[1280 + ((a >>> 16) & 0xff)] ^ t[1024 + (a >>> 24)]
      ^ t[768 + bytes[i + 4]] ^ t[512 + bytes[i + 5]] ^ t[256 + bytes[i + 6]] ^ t[bytes[i + 7]];
  }
  for (; i < bytes.length; i++) c = t[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
}

const readBytes = async (blob, from, to) => new Uint8Array(await blob.slice(from, to).arrayBuffer());

// One whole member, by the browser: its decompressed chunks, or a rejection. Written and read
// directly: through a Blob and a Response it takes several times as long per bgzip block.
async function nativeMember(bytes) {
  const ds = new DecompressionStream('gzip');
  const writer = ds.writable.getWriter();
  writer.write(bytes).catch(() => {});
  writer.close().catch(() => {});
  const reader = ds.readable.getReader();
  const chunks = [];
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return chunks;
    chunks.push(value);
  }
}

// The whole bgzip blocks that bytes begins with, one after another.
function blocksIn(bytes) {
  const blocks = [];
  let p = 0;
  for (;;) {
    const size = bgzfBlockSize(bytes, p);
    if (size <= 0 || p + size > bytes.length) return blocks;
    blocks.push(bytes.subarray(p, p + size));
    p += size;
  }
}

// The rest of the file from its byte at on, one member after another by fflate; the first skip
// bytes of output (already given by the browser) are left out. Each member's CRC-32 and length
// are checked against its trailer, which sits just before the next member (or ends the file).
async function* byFflate(blob, at, skip, name) {
  const { Gunzip } = await import(FFLATE);
  const ready = [];
  const ended = [];  // members ended: {end (offset from at), crc, size}
  let crc = 0, size = 0, members = 0, start = 0;  // start: the member under way's, from at
  const g = new Gunzip();
  g.ondata = (chunk) => {
    crc = crc32(crc, chunk);
    size += chunk.length;
    ready.push(chunk);
  };
  g.onmember = (offset) => {
    ended.push({ end: offset, crc, size: size >>> 0 });
    crc = 0; size = 0; start = offset;
  };
  // A last member whose trailer matches neither its CRC nor its length was cut off in its trailer,
  // unless its trailer lies a little earlier: then a few bytes that are not gzip follow it. One
  // value alone wrong is damage.
  const check = async (m, last) => {
    members++;
    const t = await readBytes(blob, Math.max(0, at + m.end - 8 - (last ? JUNK_SEEN : 0)), at + m.end);
    const trailerAt = (i) => {
      const v = new DataView(t.buffer, t.byteOffset + i, 8);
      return [v.getUint32(0, true) === m.crc, v.getUint32(4, true) === m.size];
    };
    const [crcOk, sizeOk] = trailerAt(t.length - 8);
    if (last && !crcOk && !sizeOk) {
      for (let i = t.length - 9; i >= 0; i--) {
        if (trailerAt(i).every(Boolean)) {
          throw new GunzipError(brokenGzip('damaged', `the ${t.length - 8 - i} bytes after member ${members} are not gzip data`, name));
        }
      }
      throw new GunzipError(brokenGzip('cut', `it ends in member ${members}'s trailer`, name));
    }
    if (!crcOk) throw new GunzipError(brokenGzip('damaged', `member ${members}'s CRC does not match its data`, name));
    if (!sizeOk) throw new GunzipError(brokenGzip('damaged', `member ${members}'s length does not match its data`, name));
  };
  const push = (chunk, final) => {
    try {
      g.push(chunk, final);
    } catch (err) {
      const where = `in member ${members + ended.length + 1}`;
      if (err && err.code === 0) throw new GunzipError(brokenGzip('cut', `it ends ${where}`, name));
      if (err && err.code === 6 && ended.length + members > 0) {
        throw new GunzipError(brokenGzip('damaged', `what follows member ${members + ended.length} is not gzip data`, name));
      }
      throw new GunzipError(brokenGzip('damaged', `${(err && err.message) || err} ${where}`, name));
    }
  };
  const reader = blob.slice(at).stream().getReader();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      push(done ? new Uint8Array(0) : value, done);
      for (const chunk of ready.splice(0)) {
        if (skip >= chunk.length) { skip -= chunk.length; continue; }
        yield [skip ? chunk.subarray(skip) : chunk];
        skip = 0;
      }
      for (const m of ended.splice(0)) await check(m);
      if (done) break;
    }
  } finally {
    reader.cancel().catch(() => {});  // the file's stream stops being read, whichever way this ended
  }
  // fflate ends quietly in the last member's header; a member holds its header, at least the 2
  // bytes of an empty deflate stream, and its trailer.
  // A header longer than HEADER_READ (a name that long) was read whole by fflate.
  const end = blob.size - at;
  const header = gzipHeaderLength(await readBytes(blob, at + start, at + start + HEADER_READ));
  if ((header < 0 && start + HEADER_READ >= end) || (header >= 0 && start + header + 2 + 8 > end)) {
    throw new GunzipError(brokenGzip('cut', `it ends in member ${members + 1}`, name));
  }
  await check({ end, crc, size: size >>> 0 }, true);
}

const inflated = (block) => nativeMember(block).catch(() => null);

// The decompressed chunks of blob, in order, in batches (arrays of chunks): a bgzip window's
// blocks go to the stream at once, which saves a round of the stream's machinery per block. head,
// if given, is the file's first bytes already read (at least HEAD_READ of them, or the whole file).
async function* chunksOf(blob, name, given) {
  const head = given && given.length >= Math.min(HEAD_READ, blob.size) ? given : await readBytes(blob, 0, HEAD_READ);
  const bgzf = bgzfBlockSize(head, 0) > 0;
  if (bgzf && !endsBgzf(await readBytes(blob, blob.size - BGZF_END.length, blob.size))) {
    throw new GunzipError(brokenGzip('cut', 'it is bgzip but lacks the empty block bgzip ends with', name));
  }
  let at = 0;
  while (at < blob.size) {
    // A first member that does not say its length goes to the stream at once: a window read to
    // look for bgzip blocks in it would cost more than a small file's own reading.
    const blocks = at === 0 && !bgzf ? [] : blocksIn(await readBytes(blob, at, at + WINDOW));
    if (blocks.length) {
      // IN_FLIGHT blocks are decompressed at once and given in order; a block the browser refuses
      // is left to fflate, which says what is wrong with it.
      const outs = blocks.slice(0, IN_FLIGHT).map(inflated);
      let batch = [];
      for (let k = 0; k < blocks.length; k++) {
        if (k + IN_FLIGHT < blocks.length) outs.push(inflated(blocks[k + IN_FLIGHT]));
        const out = await outs[k];
        if (!out) { yield batch; yield* byFflate(blob, at, 0, name); return; }
        batch.push(...out);
        at += blocks[k].length;
      }
      yield batch;
      continue;
    }
    let given = 0;
    const reader = blob.slice(at).stream().pipeThrough(new DecompressionStream('gzip')).getReader();
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) return;
        given += value.length;
        yield [value];
      }
    } catch {
      yield* byFflate(blob, at, given, name);
      return;
    } finally {
      reader.cancel().catch(() => {});  // the file's stream stops being read, whichever way this ended
    }
  }
}

// The decompressed chunks of a gzip or bgzip File/Blob as an async iterator of batches (arrays of
// Uint8Array chunks), for a reader in a hurry: what gunzipStream gives, without a stream's round
// per chunk. It throws as the stream errors; head as gunzipStream takes it.
export async function* gunzipBatches(blob, { name, head } = {}) {
  try {
    yield* chunksOf(blob, name || blob.name, head);
  } catch (err) {
    throw gunzipFailure(err);
  }
}

// err as a GunzipError: a failure to read the file is one of kind 'read'.
const gunzipFailure = (err) => (err instanceof GunzipError ? err
  : new GunzipError({ kind: 'read', message: `could not read the file: ${String((err && err.message) || err).replace(/^Error: /, '')}` }));

// A gzip or bgzip File/Blob (or a ReadableStream of its bytes) as a ReadableStream of its
// decompressed bytes (Uint8Array chunks). The stream errors with a GunzipError when the file is
// cut short or damaged, after giving the chunks before the fault: a reader keeps nothing from a
// stream that errors. Failures to read the file are GunzipErrors of kind 'read'. head: the
// Blob's first HEAD_READ bytes (or all of it), when the caller has read them already.
export function gunzipStream(source, { name, head } = {}) {
  let chunks = null;
  return new ReadableStream({
    async pull(controller) {
      try {
        if (!chunks) {
          const blob = source instanceof Blob ? source : await new Response(source).blob();
          chunks = chunksOf(blob, name || source.name, source === blob ? head : null);
        }
        for (;;) {
          const { done, value } = await chunks.next();
          if (done) { controller.close(); return; }
          if (value.length) { value.forEach((chunk) => controller.enqueue(chunk)); return; }
        }
      } catch (err) {
        controller.error(gunzipFailure(err));
      }
    },
    async cancel() {
      if (chunks) await chunks.return();
    },
  }, { highWaterMark: 2 });
}

// The first up to bytes decompressed bytes of a gzip file, for the checks an uncompressed file
// gets: {head, whole}, whole when head is all the file holds (and the whole file checked out).
// Rejects with the stream's GunzipError when the fault lies within what was read.
export async function gunzipHead(source, bytes, options) {
  const reader = gunzipStream(source, options).getReader();
  const parts = [];
  let n = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return { head: joined(parts, n), whole: true };
    parts.push(value);
    n += value.length;
    if (n > bytes) {
      await reader.cancel();
      return { head: joined(parts, n).subarray(0, bytes), whole: false };
    }
  }
}

function joined(parts, n) {
  const out = new Uint8Array(n);
  let p = 0;
  for (const part of parts) { out.set(part, p); p += part.length; }
  return out;
}
