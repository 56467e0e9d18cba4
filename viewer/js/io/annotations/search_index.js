// Finding features by gene name, locus_tag or product, as one types.

const kFields = ['gene', 'locusTag', 'product'];

// An index over features: { suggest(query, limit = 20) } gives [{ feature, field, text, prefix }]
// best first: names that begin with the query (gene, then locus_tag, then product), then those that
// hold it elsewhere; case is ignored, and each feature comes once.
export function buildSearchIndex(features) {
  const entries = [];
  for (const feature of features) {
    kFields.forEach((field, rank) => {
      const text = feature[field];
      if (text) entries.push({ key: text.toLowerCase(), text, field, rank, feature });
    });
  }
  entries.sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : a.rank - b.rank));
  const keys = entries.map((e) => e.key);
  return { suggest: (query, limit = 20) => suggest(entries, keys, query, limit) };
}

function suggest(entries, keys, query, limit) {
  const q = query.trim().toLowerCase();
  if (q === '') return [];
  const out = [];
  const taken = new Set();
  const take = (e, prefix) => {
    if (taken.has(e.feature)) return;
    taken.add(e.feature);
    out.push({ feature: e.feature, field: e.field, text: e.text, prefix });
  };
  // Prefixes: a binary search to the first key not below q, then the run of keys that begin with q.
  const prefixed = [];
  for (let i = lowerBound(keys, q); i < keys.length && keys[i].startsWith(q); i++) prefixed.push(entries[i]);
  prefixed.sort((a, b) => a.rank - b.rank || a.key.length - b.key.length || (a.key < b.key ? -1 : 1));
  for (const e of prefixed) {
    if (out.length >= limit) return out;
    take(e, true);
  }
  for (const e of entries) {
    if (out.length >= limit) break;
    if (!taken.has(e.feature) && e.key.includes(q)) take(e, false);
  }
  return out;
}

function lowerBound(keys, q) {
  let lo = 0;
  let hi = keys.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (keys[mid] < q) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}
