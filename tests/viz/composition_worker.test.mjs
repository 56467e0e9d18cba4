// The composition worker's requests and answers, with the worker's module run here under a
// stand-in for the worker's global scope (node --test).
import { test } from 'node:test';
import assert from 'node:assert/strict';

const posted = [];
globalThis.self = { postMessage: (message, transfer = []) => posted.push({ message, transfer }) };
await import('../../viewer/js/tracks/composition_worker.js');

// The answer to one request.
async function ask(request) {
  const before = posted.length;
  self.onmessage({ data: request });
  for (let k = 0; k < 1000 && posted.length === before; k++) await new Promise((done) => setTimeout(done, 1));
  assert.equal(posted.length, before + 1, `one answer to ${request.op}`);
  return posted[before];
}

test('compute answers the four tracks and hands over their arrays and the letters', async () => {
  const letters = new Uint8Array([...'CCGGGAATTN'].map((c) => c.charCodeAt(0)));
  const { message, transfer } = await ask({ id: 7, op: 'compute', letters, window: 3 });
  assert.equal(message.id, 7);
  assert.equal(message.ok, true);
  assert.deepEqual([message.window, message.circular, message.origin, message.terminus], [3, true, 1, 4]);
  assert.deepEqual(Object.keys(message.tracks), ['gc_content', 'gc_skew', 'cumulative_gc_skew', 'at_skew']);
  assert.equal(message.letters, letters, 'the letters come back');
  for (const [name, t] of Object.entries(message.tracks)) {
    assert.ok(t.values instanceof Float32Array && t.values.length === 10, name);
    assert.ok(transfer.includes(t.values.buffer), `${name}'s array is handed over`);
  }
  assert.ok(transfer.includes(letters.buffer), 'the letters are handed over');
  assert.ok(message.ms >= 0);
});

test('what cannot be computed, and a request the worker does not know, are answered with a failure', async () => {
  const cases = [
    // [what, request]
    ['a window of 0', { id: 1, op: 'compute', letters: new Uint8Array([71, 67]), window: 0 }],
    ['no letters', { id: 2, op: 'compute' }],
    ['no such request', { id: 3, op: 'paint' }],
  ];
  for (const [what, request] of cases) {
    const { message } = await ask(request);
    assert.equal(message.id, request.id, what);
    assert.equal(message.ok, false, what);
    assert.ok(['state', 'module'].includes(message.failure.kind) && message.failure.message, what);
  }
});

test('warm answers once the loop has run; arrays it makes for a length are filled by the next compute', async () => {
  assert.deepEqual((await ask({ id: 9, op: 'warm' })).message, { id: 9, ok: true });
  const letters = () => new Uint8Array([...'GGCATTNCGA'].map((c) => c.charCodeAt(0)));
  const fresh = (await ask({ id: 10, op: 'compute', letters: letters(), window: 4 })).message;
  for (const length of [10, 9]) {
    assert.deepEqual((await ask({ id: 11, op: 'warm', length })).message, { id: 11, ok: true });
    const { message } = await ask({ id: 12, op: 'compute', letters: letters(), window: 4 });
    assert.deepEqual(message.tracks, fresh.tracks, `after a warm for ${length} bases`);
  }
});
