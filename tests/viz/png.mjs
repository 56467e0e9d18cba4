// A small PNG decoder for the tests: 8-bit grey, RGB, grey+alpha or RGBA,
// not interlaced (what Chromium's screenshots are).
import { inflateSync, crc32 } from 'node:zlib';

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const CHANNELS = { 0: 1, 2: 3, 4: 2, 6: 4 };

// Returns {width, height, channels, data: Uint8Array of rows without filter bytes}.
export function decodePng(buf) {
  if (!buf.subarray(0, 8).equals(SIGNATURE)) throw new Error('no PNG signature');
  let off = 8, ihdr = null;
  const idat = [];
  while (off < buf.length) {
    const len = buf.readUInt32BE(off);
    const type = buf.toString('latin1', off + 4, off + 8);
    const body = buf.subarray(off + 8, off + 8 + len);
    if (typeof crc32 === 'function' && crc32(buf.subarray(off + 4, off + 8 + len)) !== buf.readUInt32BE(off + 8 + len)) {
      throw new Error(`bad CRC in ${type}`);
    }
    if (type === 'IHDR') ihdr = body;
    else if (type === 'IDAT') idat.push(body);
    else if (type === 'IEND') break;
    off += 12 + len;
  }
  if (!ihdr) throw new Error('no IHDR');
  const width = ihdr.readUInt32BE(0), height = ihdr.readUInt32BE(4);
  const depth = ihdr[8], colour = ihdr[9], interlace = ihdr[12];
  const channels = CHANNELS[colour];
  if (depth !== 8 || !channels || interlace !== 0) {
    throw new Error(`unsupported PNG: depth ${depth}, colour type ${colour}, interlace ${interlace}`);
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  if (raw.length !== height * (stride + 1)) throw new Error('image data has the wrong size');
  const data = new Uint8Array(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const row = data.subarray(y * stride, (y + 1) * stride);
    const up = y ? data.subarray((y - 1) * stride, y * stride) : null;
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? row[x - channels] : 0;
      const b = up ? up[x] : 0;
      const c = up && x >= channels ? up[x - channels] : 0;
      let v = src[x];
      switch (filter) {
        case 0: break;
        case 1: v += a; break;
        case 2: v += b; break;
        case 3: v += (a + b) >> 1; break;
        case 4: {
          const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
          v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: throw new Error(`bad filter ${filter} in row ${y}`);
      }
      row[x] = v & 255;
    }
  }
  return { width, height, channels, data };
}

// Distinct colours, share of pixels unlike the corner pixel, and the standard
// deviation of the luminance.
export function pixelStats(img) {
  const { data, channels } = img;
  const n = img.width * img.height;
  const gi = channels >= 3 ? 1 : 0, bi = channels >= 3 ? 2 : 0;  // grey images: one channel
  const background = (data[0] << 16) | (data[gi] << 8) | data[bi];
  const colours = new Set();
  let differ = 0, sum = 0, sum2 = 0;
  for (let i = 0, o = 0; i < n; i++, o += channels) {
    const r = data[o], g = data[o + gi], b = data[o + bi];
    const k = (r << 16) | (g << 8) | b;
    if (colours.size < 100000) colours.add(k);
    if (k !== background) differ++;
    const l = 0.299 * r + 0.587 * g + 0.114 * b;
    sum += l; sum2 += l * l;
  }
  const mean = sum / n;
  return { colours: colours.size, differ: differ / n, stddev: Math.sqrt(Math.max(0, sum2 / n - mean * mean)) };
}
