// Picking the point under the pointer without scanning every point.
//
// The points of all strands are sorted once into a uniform grid of cells (a
// counting sort: cellStart[c]..cellStart[c+1] index into `order`).  A query walks
// the pointer's ray in steps of one cell and tests only the points of the cells
// near each step, so a hover costs a few thousand point tests however many
// millions of points are loaded.
//
// A point is a hit when its distance from the ray is at most k times its depth
// along the ray (k turns a pick radius in pixels into world units per unit of
// depth).  Of all hits the one nearest the ray in those units wins; ties go to the
// point nearer the eye.

// How well a point at v (relative to the ray's origin) matches the ray of unit direction d: its
// distance from the ray over the cone's radius k * depth there, 0 on the ray and 1 at the cone's
// edge; Infinity outside the cone or not beyond near. Every view picks by this one score.
export function coneScore(vx, vy, vz, dx, dy, dz, k, near) {
  const tp = vx * dx + vy * dy + vz * dz;
  if (tp <= near) return Infinity;
  const d2 = Math.max(0, vx * vx + vy * vy + vz * vz - tp * tp);
  const lim = k * tp;
  if (d2 > lim * lim) return Infinity;
  return Math.sqrt(d2) / lim;
}

export class PointGrid {
  // sets: [{position: Float32Array (xyz...), count}], e.g. one per strand.
  constructor(sets, { pointsPerCell = 4, maxCells = 1 << 22 } = {}) {
    this.sets = sets;
    this.offsets = [];
    let total = 0;
    for (const s of sets) { this.offsets.push(total); total += s.count; }
    this.total = total;

    let x0 = Infinity, y0 = Infinity, z0 = Infinity, x1 = -Infinity, y1 = -Infinity, z1 = -Infinity;
    for (const s of sets) {
      const p = s.position;
      for (let i = 0, n = 3 * s.count; i < n; i += 3) {
        const x = p[i], y = p[i + 1], z = p[i + 2];
        if (!(Number.isFinite(x) && Number.isFinite(y) && Number.isFinite(z))) continue;
        if (x < x0) x0 = x; if (x > x1) x1 = x;
        if (y < y0) y0 = y; if (y > y1) y1 = y;
        if (z < z0) z0 = z; if (z > z1) z1 = z;
      }
    }
    if (x0 > x1) { x0 = y0 = z0 = 0; x1 = y1 = z1 = 1; }
    const span = Math.max(x1 - x0, y1 - y0, z1 - z0, 1e-6);
    const pad = span * 1e-6;
    x0 -= pad; y0 -= pad; z0 -= pad; x1 += pad; y1 += pad; z1 += pad;
    const ex = x1 - x0, ey = y1 - y0, ez = z1 - z0;

    // Cell size for about total / pointsPerCell cells, at most 1024 per axis.
    const want = Math.min(maxCells, Math.max(1, total / pointsPerCell));
    let size = Math.cbrt((Math.max(ex, span * 1e-3) * Math.max(ey, span * 1e-3) * Math.max(ez, span * 1e-3)) / want);
    size = Math.max(size, span / 1024);
    let nx, ny, nz;
    for (;;) {
      nx = Math.max(1, Math.ceil(ex / size));
      ny = Math.max(1, Math.ceil(ey / size));
      nz = Math.max(1, Math.ceil(ez / size));
      if (nx * ny * nz <= maxCells) break;
      size *= 1.25;
    }
    Object.assign(this, { x0, y0, z0, x1, y1, z1, size, nx, ny, nz });
    const cells = nx * ny * nz;
    this.cells = cells;

    const cellOf = new Int32Array(total);
    const start = new Uint32Array(cells + 1);
    const inv = 1 / size;
    let g = 0;
    for (const s of sets) {
      const p = s.position;
      for (let i = 0; i < s.count; i++, g++) {
        const x = p[3 * i], y = p[3 * i + 1], z = p[3 * i + 2];
        if (!(Number.isFinite(x) && Number.isFinite(y) && Number.isFinite(z))) { cellOf[g] = -1; continue; }
        const cx = Math.min(nx - 1, ((x - x0) * inv) | 0);
        const cy = Math.min(ny - 1, ((y - y0) * inv) | 0);
        const cz = Math.min(nz - 1, ((z - z0) * inv) | 0);
        const c = (cz * ny + cy) * nx + cx;
        cellOf[g] = c;
        start[c + 1]++;
      }
    }
    for (let c = 0; c < cells; c++) start[c + 1] += start[c];
    const fill = start.slice(0, cells);
    const order = new Uint32Array(start[cells]);
    for (let i = 0; i < total; i++) {
      const c = cellOf[i];
      if (c >= 0) order[fill[c]++] = i;
    }
    this.cellStart = start;
    this.order = order;
    this.stamp = new Uint32Array(cells);
    this.query = 0;
    this.tested = 0;  // points tested by the last query, for measuring
  }

  // Ray origin o, unit direction d, pick cone k (world radius per unit depth),
  // near: smallest depth taken; mask: bit s set to include set s.
  // Returns {set, index, score, depth} or null.
  pick(ox, oy, oz, dx, dy, dz, k, near = 0, mask = 0xffffffff) {
    const { x0, y0, z0, x1, y1, z1, size, nx, ny, nz } = this;
    // Farthest depth any point can have, then the ray clipped to the box grown by
    // the widest cone radius there.
    let far = 0;
    for (const cx of [x0, x1]) for (const cy of [y0, y1]) for (const cz of [z0, z1]) {
      far = Math.max(far, (cx - ox) * dx + (cy - oy) * dy + (cz - oz) * dz);
    }
    if (far <= near) return null;
    const m = k * far + size;
    let t0 = near, t1 = far;
    const slab = (o, d, lo, hi) => {
      if (Math.abs(d) < 1e-12) { if (o < lo || o > hi) t1 = -Infinity; return; }
      let a = (lo - o) / d, b = (hi - o) / d;
      if (a > b) { const t = a; a = b; b = t; }
      if (a > t0) t0 = a;
      if (b < t1) t1 = b;
    };
    slab(ox, dx, x0 - m, x1 + m);
    slab(oy, dy, y0 - m, y1 + m);
    slab(oz, dz, z0 - m, z1 + m);
    if (!(t0 <= t1)) return null;

    const q = ++this.query;
    if (q === 0xffffffff) { this.stamp.fill(0); this.query = 1; }
    const stamp = this.stamp, start = this.cellStart, order = this.order;
    const inv = 1 / size;
    const h = Math.max(size, (t1 - t0) / 2048);  // step along the ray; at most 2049 steps
    const offs = this.offsets, last = offs.length - 1, positions = this.sets.map((s) => s.position);
    let best = null, bestScore = Infinity, bestDepth = Infinity, tested = 0;
    const steps = Math.ceil((t1 - t0) / h);
    for (let j = 0; j <= steps; j++) {
      const t = t0 + j * h;
      const sx = ox + t * dx, sy = oy + t * dy, sz = oz + t * dz;
      const r = h / 2 + k * (t + h / 2) + 1e-9;
      const ax = Math.max(0, Math.floor((sx - r - x0) * inv)), bx = Math.min(nx - 1, Math.floor((sx + r - x0) * inv));
      const ay = Math.max(0, Math.floor((sy - r - y0) * inv)), by = Math.min(ny - 1, Math.floor((sy + r - y0) * inv));
      const az = Math.max(0, Math.floor((sz - r - z0) * inv)), bz = Math.min(nz - 1, Math.floor((sz + r - z0) * inv));
      for (let cz = az; cz <= bz; cz++) {
        for (let cy = ay; cy <= by; cy++) {
          let c = (cz * ny + cy) * nx + ax;
          for (let cx = ax; cx <= bx; cx++, c++) {
            if (stamp[c] === q) continue;
            stamp[c] = q;
            for (let e = start[c], end = start[c + 1]; e < end; e++) {
              const id = order[e];
              let set = last;
              while (set > 0 && id < offs[set]) set--;
              if (!((mask >>> set) & 1)) continue;
              const i = id - offs[set], p = positions[set];
              const vx = p[3 * i] - ox, vy = p[3 * i + 1] - oy, vz = p[3 * i + 2] - oz;
              tested++;
              const score = coneScore(vx, vy, vz, dx, dy, dz, k, near);
              if (score === Infinity || score > bestScore) continue;
              const tp = vx * dx + vy * dy + vz * dz;
              if (score < bestScore || tp < bestDepth) {
                bestScore = score; bestDepth = tp; best = id;
              }
            }
          }
        }
      }
    }
    this.tested = tested;
    if (best === null) return null;
    const [set, index] = this.locate(best);
    return { set, index, score: bestScore, depth: bestDepth };
  }

  locate(id) {
    const off = this.offsets;
    let s = off.length - 1;
    while (s > 0 && id < off[s]) s--;
    return [s, id - off[s]];
  }
}
