// Features matched to a genome's records by sequence id, the header's first word.

// The names a record or a seqid may go by: itself; the fields of an NCBI header such as
// gi|45478711|ref|NC_005816.1|; each without its .version.
function aliasesOf(name) {
  const out = new Set([name]);
  for (const field of name.split('|')) {
    if (field === '' || /^\d+$/.test(field) || /^(gi|ref|gb|emb|dbj|lcl)$/.test(field)) continue;
    out.add(field);
    out.add(field.replace(/\.\d+$/, ''));
  }
  return out;
}

// records: [{ name, length }] in file order. Gives { features, unknown: { count, seqids },
// pastEnd: { count, seqids }, messages }: features are those on a record and inside it, each with
// record (its index in records); a seqid that names no record exactly is matched to the one
// record that shares an alias with it (NC_005816 to gi|…|ref|NC_005816.1|), never to two.
// Features on no record, or running past their record's end, are counted in unknown and pastEnd,
// named in messages, and not in features.
export function matchFeatures(features, records) {
  const byName = new Map();
  const byAlias = new Map();
  records.forEach((r, index) => {
    byName.set(r.name, index);
    for (const a of aliasesOf(r.name)) byAlias.set(a, byAlias.has(a) && byAlias.get(a) !== index ? -1 : index);
  });
  const recordOf = new Map();
  const lookUp = (seqid) => {
    if (byName.has(seqid)) return byName.get(seqid);
    const found = new Set();
    for (const a of aliasesOf(seqid)) {
      const index = byAlias.get(a);
      if (index !== undefined) found.add(index);
    }
    return found.size === 1 && !found.has(-1) ? [...found][0] : -1;
  };
  const kept = [];
  const unknown = { count: 0, seqids: [] };
  const pastEnd = { count: 0, seqids: [] };
  for (const f of features) {
    if (!recordOf.has(f.seqid)) recordOf.set(f.seqid, lookUp(f.seqid));
    const index = recordOf.get(f.seqid);
    const tally = index < 0 ? unknown : f.end > records[index].length ? pastEnd : null;
    if (tally) {
      tally.count += 1;
      if (!tally.seqids.includes(f.seqid)) tally.seqids.push(f.seqid);
    } else {
      kept.push({ ...f, record: index });
    }
  }
  const messages = [];
  if (unknown.count) messages.push(`${plural(unknown.count)} name sequences not in this genome: ${listed(unknown.seqids)}`);
  if (pastEnd.count) messages.push(`${plural(pastEnd.count)} run past the end of their sequence: ${listed(pastEnd.seqids)}`);
  return { features: kept, unknown, pastEnd, messages };
}

const plural = (n) => `${n} feature${n === 1 ? '' : 's'}`;

// The first few names, then an ellipsis, so that a status line stays one line.
function listed(names) {
  const shown = names.slice(0, 5).join(', ');
  return names.length > 5 ? `${shown}, …` : shown;
}
