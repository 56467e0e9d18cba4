// The length a WebM file states: Chromium's MediaRecorder writes the Segment's Info > Duration as
// the last frame's start, so a movie of frames 1 / fps apart claims one frame less than it lasts,
// and the last frame barely shows. This sets that Duration in place to the length the movie has.

const SEGMENT = 0x18538067, INFO = 0x1549a966, TIMECODE_SCALE = 0x2ad7b1, DURATION = 0x4489;
const CLUSTER = 0x1f43b675;
// The header elements come before the first Cluster, well within this.
const HEAD_BYTES = 64 << 10;

// An EBML variable-length integer at p of b: {value, length}, the marker bit kept for ids.
function vint(b, p, isId) {
  let length = 1;
  while (length <= 8 && !(b[p] & (0x80 >> (length - 1)))) length++;
  if (length > 8 || p + length > b.length) return null;
  let value = isId ? b[p] : b[p] & ((0x80 >> (length - 1)) - 1);
  for (let i = 1; i < length; i++) value = value * 256 + b[p + i];
  return { value, length };
}

// The elements from p to end: [{id, body, size}] (size null when unknown or past the bytes read).
function children(b, p, end) {
  const out = [];
  while (p < end) {
    const id = vint(b, p, true);
    const size = id && vint(b, p + id.length, false);
    if (!size) break;
    const body = p + id.length + size.length;
    const known = size.value < 2 ** (7 * size.length) - 1 && body + size.value <= b.length;
    out.push({ id: id.value, body, size: known ? size.value : null });
    if (!known) break;
    p = body + size.value;
  }
  return out;
}

// Resolves with blob with its Duration set to ms milliseconds, or with blob itself when it has no
// Duration to set (or is no WebM).
export async function setWebmDuration(blob, ms) {
  const head = new Uint8Array(await blob.slice(0, HEAD_BYTES).arrayBuffer());
  const segment = children(head, 0, head.length).find((e) => e.id === SEGMENT);
  if (!segment) return blob;
  const info = children(head, segment.body, head.length).find((e) => e.id === INFO || e.id === CLUSTER);
  if (!info || info.id !== INFO || info.size === null) return blob;
  const fields = children(head, info.body, info.body + info.size);
  const scale = fields.find((e) => e.id === TIMECODE_SCALE);
  let ns = 1e6;  // the default scale: a millisecond a tick
  if (scale) { ns = 0; for (let i = 0; i < scale.size; i++) ns = ns * 256 + head[scale.body + i]; }
  const duration = fields.find((e) => e.id === DURATION);
  if (!duration || (duration.size !== 4 && duration.size !== 8) || !(ns > 0)) return blob;
  const view = new DataView(head.buffer, duration.body, duration.size);
  if (duration.size === 4) view.setFloat32(0, (ms * 1e6) / ns); else view.setFloat64(0, (ms * 1e6) / ns);
  return new Blob([head, blob.slice(head.length)], { type: blob.type });
}
