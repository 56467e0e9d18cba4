// How the page's helixgen host cuts a spiral into ranges for its workers (node --test).
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { planRanges } from '../../viewer/js/workers/generator_host.js';

// Work of the points first .. first + count - 1, written out: a point past the index where the
// phase passes 2^20 pi/2 costs 2.4 times as much.
function work(first, count) {
  let w = 0;
  for (let i = first; i < first + count; i++) w += i * 2.399963229728653 < 2 ** 20 * Math.PI / 2 ? 1 : 2.4;
  return w;
}

test('the ranges cover every point once, in order, with as many workers as sensible', () => {
  const cases = [
    // [what, points, file bytes, cores, workers]
    ['no points', 0, 1000, 8, 1],
    ['lambda, below two ranges\' worth', 48502, 49000, 16, 1],
    ['300,000 points on 4 cores', 300000, 305000, 4, 4],
    ['300,000 points on 16 cores: no range below 65,536 points', 300000, 305000, 16, 5],
    ['4.6 M points on 15 cores: at most 8 workers', 4641652, 4708031, 15, 8],
    ['4.6 M points on 2 cores', 4641652, 4708031, 2, 2],
    ['a genome of 600 MB: one copy of its buffer per worker fits the budget', 5000000, 600e6, 8, 1],
    ['a genome of 300 MB', 5000000, 300e6, 8, 3],
  ];
  for (const [what, n, size, cores, workers] of cases) {
    const ranges = planRanges(n, size, cores);
    assert.equal(ranges.length, workers, what);
    let next = 0;
    for (const [first, count] of ranges) {
      assert.equal(first, next, `${what}: contiguous`);
      assert.ok(count >= 0, what);
      next = first + count;
    }
    assert.equal(next, n, `${what}: every point`);
  }
});

test('ranges of a long spiral take about equal work, not equal counts', () => {
  const ranges = planRanges(4641652, 4708031, 8);
  const works = ranges.map(([first, count]) => work(first, count));
  const mean = works.reduce((a, b) => a + b, 0) / works.length;
  for (const w of works) assert.ok(Math.abs(w - mean) / mean < 0.001, `work ${w} against ${mean}`);
  assert.ok(ranges[0][1] > 1.5 * ranges[7][1], `the first range holds more points: ${JSON.stringify(ranges)}`);
});
