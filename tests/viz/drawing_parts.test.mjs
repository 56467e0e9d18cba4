// The page's drawing in parts (node --test): the shuffled orders are permutations whose every
// prefix is spread over the whole set, and the parts of a picture cover every set exactly once.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { shuffledOrder, shuffledSegments } from '../../viewer/js/view/draw_order.js';
import { Progressive } from '../../viewer/js/view/progressive.js';

test('a shuffled order holds each item once, the same every time', () => {
  for (const n of [0, 1, 2, 7, 1000, 100_003]) {
    const a = shuffledOrder(n);
    assert.equal(a.length, n);
    const seen = new Uint8Array(n);
    for (const i of a) { assert.ok(i < n, `${i} of ${n}`); assert.equal(seen[i], 0, `${i} twice in ${n}`); seen[i] = 1; }
    assert.deepEqual(shuffledOrder(n), a, `n ${n}`);
  }
});

test('every prefix of a shuffled order is spread evenly over the set', () => {
  const n = 1_000_000, bins = 20;
  const a = shuffledOrder(n);
  for (const prefix of [2_000, 20_000, 200_000]) {
    const counts = new Array(bins).fill(0);
    for (let m = 0; m < prefix; m++) counts[Math.floor((a[m] * bins) / n)]++;
    const want = prefix / bins;
    for (const [b, c] of counts.entries()) {
      assert.ok(Math.abs(c - want) < 5 * Math.sqrt(want), `prefix ${prefix}: bin ${b} has ${c}, about ${want} expected`);
    }
  }
});

test('shuffled segments join the pairs they are given', () => {
  const from = [0, 3, 5, 9], to = [1, 4, 6, 10];
  const idx = shuffledSegments((k) => from[k], (k) => to[k], 4);
  const pairs = [];
  for (let m = 0; m < idx.length; m += 2) pairs.push([idx[m], idx[m + 1]]);
  assert.deepEqual(pairs.sort((p, q) => p[0] - q[0]), [[0, 1], [3, 4], [5, 6], [9, 10]]);
});

// A set as Progressive draws it: what it was asked to draw, part by part.
function fakeSet(total, unit) {
  const ranges = [];
  return { total, unit, ranges,
    object: { visible: true, parent: null, geometry: { setDrawRange: (start, count) => ranges.push([start, count]) } } };
}

test('the parts of a picture draw each set whole, each entry once', () => {
  const cases = [
    { sets: [[1000, 1]], budgets: [1000] },
    { sets: [[1000, 1], [1998, 2]], budgets: [7] },
    { sets: [[48_502, 1], [48_502, 1], [97_002, 2], [97_002, 2]], budgets: [30_000, 5_000, 4_000_000] },
    { sets: [[3, 1], [0, 1], [10, 2]], budgets: [1] },
    { sets: [[4_600_998, 1], [4_600_998, 1]], budgets: [5_000, 12_345, 777_777] },
  ];
  for (const { sets, budgets } of cases) {
    for (const budget of budgets) {
      const drawn = [];
      const renderer = { getContext: () => ({}), clear() {}, render() { drawn.push(1); } };
      const p = new Progressive(renderer, { children: [] }, {});
      const layers = sets.map(([total, unit]) => fakeSet(total, unit));
      const items = p.items(layers);
      let from = 0, parts = 0;
      while (from < items || parts === 0) {
        const to = Math.min(items, from + budget);
        p.draw(layers, items, from, to, parts === 0);
        from = to;
        parts++;
      }
      assert.equal(drawn.length, parts);
      for (const [k, l] of layers.entries()) {
        const where = `sets ${JSON.stringify(sets)}, budget ${budget}, set ${k}`;
        let next = 0;
        for (const [start, count] of l.ranges) {
          assert.equal(start, next, `${where}: a gap or an overlap at ${start}`);
          assert.equal(start % l.unit, 0, where);
          assert.equal(count % l.unit, 0, where);
          next = start + count;
        }
        assert.equal(next, Math.floor(l.total / l.unit) * l.unit, `${where}: drawn to ${next}`);
      }
    }
  }
});

// A picture drawn at once as a share of the sets: a frame asked for before it (a rest's timer, a
// move's frame) draws the whole set again in parts only when the share left some out.
test('a share of every item stands as the whole picture; a smaller share is drawn again whole', () => {
  const cases = [
    { what: 'every item', sets: [[1000, 1], [1998, 2]], share: Number.MAX_SAFE_INTEGER, redrawn: false },
    { what: 'exactly the items', sets: [[1000, 1], [1998, 2]], share: 1999, redrawn: false },
    { what: 'one item short', sets: [[1000, 1], [1998, 2]], share: 1998, redrawn: true },
    { what: 'a movie frame of a big set', sets: [[48_502, 1], [97_002, 2]], share: 30_000, redrawn: true },
  ];
  const frames = [];
  const saved = { requestAnimationFrame: globalThis.requestAnimationFrame };
  globalThis.requestAnimationFrame = (fn) => frames.push(fn);
  try {
    for (const c of cases) {
      let renders = 0;
      const renderer = { getContext: () => ({}), clear() {}, render() { renders++; } };
      const p = new Progressive(renderer, { children: [] }, {});
      for (const [total, unit] of c.sets) p.add(fakeSet(total, unit).object, total, unit);
      frames.length = 0;
      p.queued = false;
      p.schedule();  // a frame asked for before the share is drawn
      assert.equal(frames.length, 1, c.what);
      p.drawShare(c.share);
      assert.equal(renders, 1, c.what);
      assert.equal(p.complete(), !c.redrawn, c.what);
      for (const fn of frames.splice(0)) fn(0);
      assert.equal(renders > 1, c.redrawn, c.what);
    }
  } finally {
    globalThis.requestAnimationFrame = saved.requestAnimationFrame;
  }
});
