// The first bytes of a file as the page's checks share them (node --test): each ask gets exactly
// the file's first bytes, the browser is asked once for a head that a larger read already holds,
// and a read that failed is tried again.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { fileHead, HEAD_BYTES, START_BYTES } from '../../viewer/js/io/file_head.js';

// A Blob that counts the slices read from it, and fails its reads while broken is set.
function countedBlob(bytes) {
  const blob = new Blob([bytes]);
  const counted = { size: blob.size, slices: 0, broken: false };
  counted.slice = (a, b) => {
    counted.slices++;
    const part = blob.slice(a, b);
    return counted.broken ? { arrayBuffer: () => Promise.reject(new Error('gone')) } : part;
  };
  return counted;
}

const fileOf = (size) => Uint8Array.from({ length: size }, (_, i) => (i * 31 + (i >> 9)) & 255);

test('each ask gets the file\'s first bytes, and a larger head read already answers a smaller ask', async () => {
  // [file size, the asks in order, the slices read]
  const cases = [
    [0, [START_BYTES, HEAD_BYTES], 2],
    [10, [HEAD_BYTES, START_BYTES], 1],
    [START_BYTES, [START_BYTES, START_BYTES], 1],
    [START_BYTES + 1, [START_BYTES, HEAD_BYTES, START_BYTES], 2],
    [HEAD_BYTES + 3, [HEAD_BYTES, START_BYTES, HEAD_BYTES], 1],
    [HEAD_BYTES + 3, [START_BYTES, HEAD_BYTES, 8], 2],
  ];
  for (const [size, asks, slices] of cases) {
    const bytes = fileOf(size);
    const file = countedBlob(bytes);
    for (const n of asks) {
      const head = await fileHead(file, n);
      assert.deepEqual(head, bytes.subarray(0, Math.min(size, n)), `${size} bytes, ask ${n}`);
    }
    assert.equal(file.slices, slices, `${size} bytes, asks ${asks}`);
  }
});

test('a head that could not be read is read again when asked again', async () => {
  const bytes = fileOf(100);
  const file = countedBlob(bytes);
  file.broken = true;
  await assert.rejects(fileHead(file, START_BYTES), /gone/);
  file.broken = false;
  assert.deepEqual(await fileHead(file, START_BYTES), bytes);
  assert.equal(file.slices, 2);
});
