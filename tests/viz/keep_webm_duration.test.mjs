// setWebmDuration (viewer/js/view/webm_duration.js) on hand-made WebM heads: the Duration found
// in Segment > Info is set in place, whatever its width and the file's time scale; a file without
// one, or no WebM at all, comes back as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setWebmDuration } from '../../viewer/js/view/webm_duration.js';

// An element: id bytes, a one-byte size, the body.
const el = (id, ...body) => {
  const b = body.flat();
  return [...id, 0x80 | b.length, ...b];
};
const EBML = [0x1a, 0x45, 0xdf, 0xa3], SEGMENT = [0x18, 0x53, 0x80, 0x67], INFO = [0x15, 0x49, 0xa9, 0x66];
const SEEK_HEAD = [0x11, 0x4d, 0x9b, 0x74], VOID = [0xec], SCALE = [0x2a, 0xd7, 0xb1], DURATION = [0x44, 0x89];
const CLUSTER = [0x1f, 0x43, 0xb6, 0x75];
const float = (v, n) => {
  const d = new DataView(new ArrayBuffer(n));
  if (n === 4) d.setFloat32(0, v); else d.setFloat64(0, v);
  return [...new Uint8Array(d.buffer)];
};
const header = el(EBML, el([0x42, 0x82], [...'webm'].map((c) => c.charCodeAt(0))));
const cluster = el(CLUSTER, el([0xe7], [0]), el([0xa3], [0x81, 0, 0, 0x80, 1, 2, 3]));
// A Segment of unknown size, as a recorder writes one it cannot go back to.
const segment = (...children) => [...SEGMENT, 0x01, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, ...children.flat()];

const CASES = [
  { label: 'float32 Duration, milliseconds', ms: 2000,
    bytes: [...header, ...segment(el(SEEK_HEAD, [0, 0]), el(VOID, [0, 0, 0]), el(INFO, el(SCALE, [0x0f, 0x42, 0x40]), el(DURATION, float(1907.9, 4))), cluster)],
    want: () => [...header, ...segment(el(SEEK_HEAD, [0, 0]), el(VOID, [0, 0, 0]), el(INFO, el(SCALE, [0x0f, 0x42, 0x40]), el(DURATION, float(2000, 4))), cluster)] },
  { label: 'float64 Duration, the default scale', ms: 1500,
    bytes: [...header, ...segment(el(INFO, el(DURATION, float(1458, 8))), cluster)],
    want: () => [...header, ...segment(el(INFO, el(DURATION, float(1500, 8))), cluster)] },
  { label: 'a scale of 10 us a tick', ms: 1500,
    bytes: [...header, ...segment(el(INFO, el(SCALE, [0x27, 0x10]), el(DURATION, float(1, 8))), cluster)],
    want: () => [...header, ...segment(el(INFO, el(SCALE, [0x27, 0x10]), el(DURATION, float(150000, 8))), cluster)] },
  { label: 'no Duration: as it was', ms: 1000,
    bytes: [...header, ...segment(el(INFO, el(SCALE, [0x0f, 0x42, 0x40])), cluster)], want: (b) => b },
  { label: 'a Cluster before any Info: as it was', ms: 1000,
    bytes: [...header, ...segment(cluster, el(INFO, el(DURATION, float(1, 8))))], want: (b) => b },
  { label: 'not a WebM: as it was', ms: 1000, bytes: [...'plain text'].map((c) => c.charCodeAt(0)), want: (b) => b },
  { label: 'empty: as it was', ms: 1000, bytes: [], want: (b) => b },
];

for (const c of CASES) {
  test(c.label, async () => {
    const blob = new Blob([Uint8Array.from(c.bytes)], { type: 'video/webm' });
    const out = await setWebmDuration(blob, c.ms);
    assert.equal(out.type, 'video/webm');
    assert.deepEqual([...new Uint8Array(await out.arrayBuffer())], c.want(c.bytes));
  });
}
