// The record list's filter: the records whose name holds the typed text, in any case.

const folded = new WeakMap();  // index → its names in lower case, made once

// Indices of the records whose name holds query (case-insensitive), in file order; every record
// for an empty query. One pass over names folded once per index, so thousands of records filter
// as fast as one types.
export function filterRecords(index, query) {
  let lower = folded.get(index);
  if (!lower) {
    lower = index.records.map((r) => r.name.toLowerCase());
    folded.set(index, lower);
  }
  const q = String(query).trim().toLowerCase();
  const out = [];
  for (let i = 0; i < lower.length; i++) if (q === '' || lower[i].includes(q)) out.push(i);
  return out;
}
