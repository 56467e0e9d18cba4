// The features that cover a base of the joined genome, for the read-out.

// features: matched ones (each with record); starts: each record's first base in the joined
// sequence. Gives { at(base) -> features covering it, in file order }. O(log n + the features
// found and the long ones before them).
export function featureLookup(features, starts) {
  const spans = features.map((f, k) => ({ from: starts[f.record] + f.start, to: starts[f.record] + f.end, k, f }));
  spans.sort((a, b) => a.from - b.from || a.k - b.k);
  // reach[i]: the furthest end among spans[0..i], so the backward scan stops early.
  const reach = new Float64Array(spans.length);
  spans.forEach((s, i) => { reach[i] = Math.max(s.to, i ? reach[i - 1] : -Infinity); });
  const covers = (f, at) => f.parts.some(([s, e]) => at >= s && at < e);
  return {
    at(base) {
      let lo = 0, hi = spans.length;  // the first span starting after base
      while (lo < hi) { const mid = (lo + hi) >> 1; if (spans[mid].from <= base) lo = mid + 1; else hi = mid; }
      const out = [];
      for (let i = lo - 1; i >= 0 && reach[i] > base; i--) {
        const s = spans[i];
        if (s.to > base && covers(s.f, base - starts[s.f.record])) out.push(s);
      }
      return out.sort((a, b) => a.k - b.k).map((s) => s.f);
    },
  };
}

// The read-out's words for a feature: type, gene, locus_tag, product and its span, 1-based and
// inclusive as annotation formats count ('CDS dnaA  locus_tag b0001  complement(337..2799)').
export function describeFeature(f, recordName) {
  const span = `${(f.start + 1).toLocaleString('en-US')}..${f.end.toLocaleString('en-US')}`;
  return [
    `feature    ${f.type}${f.gene ? ` ${f.gene}` : ''}`,
    f.locusTag ? `locus_tag  ${f.locusTag}` : null,
    f.product ? `product    ${f.product}` : null,
    `span       ${recordName}:${span} (${f.strand < 0 ? '−' : f.strand > 0 ? '+' : '.'})`,
  ].filter(Boolean).join('\n');
}
