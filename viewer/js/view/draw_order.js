// Orders for drawing a set a part at a time: a fixed shuffle of its items, so that the first part,
// and every part after it, is an evenly spread share of the whole set (a stride would line the
// golden-angle spiral's points up into spokes).

// 0..n-1 shuffled (Fisher-Yates with a fixed xorshift seed: the same picture every time).
export function shuffledOrder(n) {
  const order = new Uint32Array(n);
  for (let i = 0; i < n; i++) order[i] = i;
  let s = 0x9e3779b9;
  for (let i = n - 1; i > 0; i--) {
    s ^= s << 13; s ^= s >>> 17; s ^= s << 5;
    const j = (s >>> 0) % (i + 1);
    const t = order[i]; order[i] = order[j]; order[j] = t;
  }
  return order;
}

// Index pairs of the segments (from[k], to[k]) for k in a shuffled order: the segments of a line
// set in an order every prefix of which is evenly spread.
export function shuffledSegments(from, to, count) {
  const order = shuffledOrder(count);
  const idx = new Uint32Array(2 * count);
  for (let m = 0; m < count; m++) {
    const k = order[m];
    idx[2 * m] = from(k);
    idx[2 * m + 1] = to(k);
  }
  return idx;
}
