// A feature's span highlighted over the view: its points drawn again, larger and in one bright
// colour, over the spiral or the engine's frame. One highlight at a time.
import { THREE, scene, requestRender, addLayer, removeLayer } from './scene.js';

let shown = null;  // { points, count }

export function clearHighlight() {
  if (!shown) return;
  removeLayer(shown.layer);
  scene.remove(shown.points);
  shown.points.geometry.dispose();
  shown.points.material.dispose();
  shown = null;
  requestRender();
}

// positions: Float32Array xyz of the span's points; size: the view's point size in pixels.
export function highlightPoints(positions, size) {
  clearHighlight();
  const geom = new THREE.BufferGeometry();
  geom.setAttribute('position', new THREE.BufferAttribute(positions, 3));
  geom.computeBoundingSphere();
  const points = new THREE.Points(geom, new THREE.PointsMaterial({ color: 0xffd54f, size: size + 3,
    sizeAttenuation: false, depthTest: false, transparent: true, opacity: 0.9 }));
  points.renderOrder = 10;
  scene.add(points);
  // A layer of its own, so each part of the picture draws its share of it after the cloud's.
  shown = { points, count: positions.length / 3, layer: addLayer(points, positions.length / 3) };
}

// Points highlighted now (0: none), for the tests.
export function highlightedCount() {
  return shown ? shown.count : 0;
}

// The positions of the points of a spiral's strands whose base lies in [from, to): strand
// objects as cloud_view holds them (position, index, count).
export function spanPositions(strands, from, to) {
  const out = [];
  for (const s of strands) {
    if (!s.index) {
      for (let i = Math.max(0, from); i < Math.min(to, s.count); i++) out.push(s.position[3 * i], s.position[3 * i + 1], s.position[3 * i + 2]);
    } else {
      for (let i = 0; i < s.count; i++) {
        const b = s.index[i];
        if (b >= from && b < to) out.push(s.position[3 * i], s.position[3 * i + 1], s.position[3 * i + 2]);
      }
    }
  }
  return new Float32Array(out);
}
