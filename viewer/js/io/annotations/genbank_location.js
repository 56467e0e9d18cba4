// GenBank (INSDC) feature locations: complement, join, order, partial < and > ends, single bases,
// between-base sites (a^b) and uncertain positions ((a.b)). Counted 1-based and inclusive in the
// file; given back as 0-based half-open parts.

// { parts: [[start, end), …], strand: 1 | -1 | 0, remote: number of parts on other entries }, or
// null when text is not a location. length (of the record) splits a range that runs over the
// origin of a circular record (a..b with a > b); 0 for a linear one.
export function parseLocation(text, length) {
  const state = { text: text.replace(/\s+/g, ''), at: 0, length, remote: 0 };
  let parts;
  try {
    parts = readLocation(state, 1);
  } catch {
    return null;
  }
  if (state.at !== state.text.length) return null;
  const local = parts.filter((p) => !p.remote);
  const strands = new Set(local.map((p) => p.strand));
  const strand = strands.size === 1 ? [...strands][0] : 0;
  return { parts: local.map((p) => [p.start, p.end]), strand, remote: state.remote };
}

function fail() {
  throw new Error('location');
}

function readLocation(s, strand) {
  for (const op of ['complement', 'join', 'order']) {
    if (s.text.startsWith(`${op}(`, s.at)) {
      s.at += op.length + 1;
      const inner = [];
      for (;;) {
        inner.push(...readLocation(s, op === 'complement' ? -strand : strand));
        if (s.text[s.at] === ',' && op !== 'complement') {
          s.at += 1;
        } else {
          break;
        }
      }
      if (s.text[s.at] !== ')') fail();
      s.at += 1;
      return inner;
    }
  }
  const range = readRange(s, strand);
  return Array.isArray(range) ? range : [range];
}

// [<]a[..[>]b], a^b, or ACCESSION[.version]:range on another entry.
function readRange(s, strand) {
  const m = /^([A-Za-z][A-Za-z0-9_]*(?:\.[0-9]+)?:)?(<?)(\d+|\(\d+\.\d+\))(?:(\.\.|\^)(>?)(\d+|\(\d+\.\d+\)))?/.exec(s.text.slice(s.at));
  if (!m) fail();
  s.at += m[0].length;
  const a = position(m[3], 0);
  const b = m[6] === undefined ? a : position(m[6], 1);
  if (a < 1 || b < 1) fail();
  if (m[1]) {
    s.remote += 1;
    return { remote: true };
  }
  if (m[4] === '^') return { start: a, end: a, strand }; // the site between bases a and a + 1
  if (b < a) {
    if (!s.length || a > s.length) fail();
    return [{ start: a - 1, end: s.length, strand }, { start: 0, end: b, strand }];
  }
  return { start: a - 1, end: b, strand };
}

// A position's number: for an uncertain (a.b), the low end when it starts a range, the high end
// when it ends one, so that the span covers every base it may be.
function position(text, high) {
  if (text[0] !== '(') return Number(text);
  const [lo, hi] = text.slice(1, -1).split('.').map(Number);
  return high ? hi : lo;
}
