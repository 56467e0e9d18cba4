// The read-out's lookup of the features over a base (node --test): overlapping features, a long
// one that starts long before the others, the gap between the parts of a join, the records'
// starts in the joined sequence; and the words it reads out, 1-based and inclusive.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { featureLookup, describeFeature } from '../../viewer/js/io/annotations/feature_lookup.js';
import { makeFeature } from '../../viewer/js/io/annotations/feature_model.js';

const feature = (id, record, parts, extra = {}) => ({ ...makeFeature({ seqid: `r${record}`, type: 'CDS', parts, id, ...extra }), record });

// Record 0 holds bases 0..99 of the joined sequence, record 1 bases 100..199.
const kFeatures = [
  feature('long', 0, [[0, 90]]),
  feature('a', 0, [[10, 20]]),
  feature('b', 0, [[15, 30]]),
  feature('joined', 0, [[40, 50], [60, 70]]),
  feature('second', 1, [[0, 5]]),
];
const kStarts = [0, 100];

const kCases = [
  { base: 0, ids: ['long'] },
  { base: 10, ids: ['long', 'a'] },
  { base: 19, ids: ['long', 'a', 'b'] },   // a's last base
  { base: 20, ids: ['long', 'b'] },        // a ends before 20: half-open
  { base: 55, ids: ['long'] },             // between the join's parts
  { base: 65, ids: ['long', 'joined'] },
  { base: 89, ids: ['long'] },
  { base: 90, ids: [] },
  { base: 99, ids: [] },
  { base: 100, ids: ['second'] },          // record 1's first base
  { base: 105, ids: [] },
];

test('the features over a base, in file order', () => {
  const lookup = featureLookup(kFeatures, kStarts);
  for (const c of kCases) assert.deepEqual(lookup.at(c.base).map((f) => f.id), c.ids, `base ${c.base}`);
});

test('a feature read out: type and gene, locus_tag, product, its span 1-based and inclusive, its strand', () => {
  const f = feature('x', 0, [[325, 1240]], { gene: 'dmlR_1', locusTag: 'BAC_00001', product: 'HTH regulator', strand: -1 });
  assert.equal(describeFeature(f, 'BAC_00001'), [
    'feature    CDS dmlR_1', 'locus_tag  BAC_00001', 'product    HTH regulator', 'span       BAC_00001:326..1,240 (−)',
  ].join('\n'));
  assert.equal(describeFeature(feature('y', 0, [[0, 3]]), 'c1'), 'feature    CDS\nspan       c1:1..3 (.)');
});
