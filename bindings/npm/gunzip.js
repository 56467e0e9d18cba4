// Node's counterpart of the page's gunzip, for the npm package: bytes in, plain bytes out, with the
// page's refusals. zlib reads gzip members one after another, so bgzip is taken whole.
import { gunzipSync } from 'node:zlib';
import { bgzfBlockSize, brokenGzip, compressionOf, endsBgzf, refusedCompression } from '../../viewer/js/io/compression.js';

// {bytes, compressed}: bytes itself (compressed null) when it names no compression, its
// decompressed bytes ('gzip') for gzip and bgzip; {failure} for zstd, xz and bzip2, and for a gzip
// that is cut short or damaged. name is the file's, for the messages.
export function gunzipBytes(bytes, name) {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const entry = compressionOf(view);
  if (!entry) return { bytes: view, compressed: null };
  if (!entry.opened) return { failure: refusedCompression(entry, name) };
  if (bgzfBlockSize(view, 0) > 0 && !endsBgzf(view)) {
    return { failure: brokenGzip('cut', 'it is bgzip but lacks the empty block bgzip ends with', name) };
  }
  try {
    const out = gunzipSync(view);
    return { bytes: new Uint8Array(out.buffer, out.byteOffset, out.length), compressed: entry.format };
  } catch (err) {
    const how = err && err.code === 'Z_BUF_ERROR' ? 'cut' : 'damaged';
    const detail = how === 'cut' ? 'it ends inside its compressed data' : `zlib: ${(err && err.message) || err}`;
    return { failure: brokenGzip(how, detail, name) };
  }
}
