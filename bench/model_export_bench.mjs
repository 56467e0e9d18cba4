// Saving the points as a model, in node, for a genome of E. coli K-12's length (4,641,652 bases,
// so 9,283,304 points over the two strands, with the page's arrays: float32 x, y, z and byte
// colours): the PLY and the GLB written straight from the arrays (viewer/js/view/model_export.js)
// against three.js's PLYExporter and GLTFExporter. Each way runs in a process of its own, so its peak memory
// (the growth of the resident set over the inputs) is its own. Prints the median time over RUNS
// (default 5) and the peak.
//
//   node bench/model_export_bench.mjs
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import * as THREE from '../viewer/node_modules/three/build/three.module.js';
import { PLYExporter } from '../viewer/node_modules/three/examples/jsm/exporters/PLYExporter.js';
import { GLTFExporter } from '../viewer/node_modules/three/examples/jsm/exporters/GLTFExporter.js';
import { plyBlob, glbBlob } from '../viewer/js/view/model_export.js';

const BASES = Number(process.env.BASES || 4_641_652);
const RUNS = Number(process.env.RUNS || 5);
// PLYExporter hands its result over on the next animation frame; GLTFExporter reads its chunks
// with a FileReader, which node lacks (the little of it the exporter uses, over Blob.arrayBuffer).
globalThis.requestAnimationFrame ??= (fn) => setTimeout(fn, 0);
globalThis.FileReader ??= class {
  readAsArrayBuffer(blob) {
    blob.arrayBuffer().then((buffer) => { this.result = buffer; this.onloadend?.(); });
  }
};

// The page's arrays as three.js objects, for its exporters.
function group(parts, material) {
  const g = new THREE.Group();
  for (const p of parts) {
    const geom = new THREE.BufferGeometry();
    geom.setAttribute('position', new THREE.BufferAttribute(p.position, 3));
    geom.setAttribute('color', new THREE.BufferAttribute(p.color, 3, true));
    g.add(new THREE.Points(geom, material));
  }
  g.updateMatrixWorld(true);
  return g;
}

const WAYS = {
  'PLY, written from the arrays': async (parts) => plyBlob(parts, 'bench').size,
  'PLY, three.js PLYExporter': (parts) => new Promise((resolve) => new PLYExporter().parse(group(parts),
    (r) => resolve(r.byteLength), { binary: true, littleEndian: true })),
  'GLB, written from the arrays': async (parts) => glbBlob(parts, 'bench').size,
  'GLB, three.js GLTFExporter': async (parts) => (await new GLTFExporter().parseAsync(
    group(parts, new THREE.MeshBasicMaterial({ vertexColors: true })), { binary: true })).byteLength,
};

function strand(seed) {
  const position = new Float32Array(3 * BASES), color = new Uint8Array(3 * BASES);
  for (let i = 0; i < BASES; i++) {
    const r = Math.sqrt(i + 1), a = i * 2.399963229728653 + seed;
    position[3 * i] = r * Math.cos(a); position[3 * i + 1] = r * Math.sin(a); position[3 * i + 2] = i * 1e-3;
    color[3 * i] = i & 255; color[3 * i + 1] = (i >> 8) & 255; color[3 * i + 2] = seed * 100;
  }
  return { position, color };
}

const way = process.argv[2];
if (way) {
  const parts = [strand(0), strand(1)];
  global.gc?.();
  const before = process.resourceUsage().maxRSS;
  const times = [];
  let bytes = 0, peak = 0;
  for (let r = 0; r < RUNS; r++) {
    const t0 = performance.now();
    bytes = await WAYS[way](parts);
    times.push(performance.now() - t0);
    if (r === 0) peak = (process.resourceUsage().maxRSS - before) / 1024;  // before garbage piles up
  }
  const median = [...times].sort((x, y) => x - y)[Math.floor(times.length / 2)];
  console.log(`${way.padEnd(30)} ${median.toFixed(0).padStart(6)} ms  peak +${peak.toFixed(0)} MB  file ${(bytes / 1e6).toFixed(1)} MB`);
} else {
  console.log(`${2 * BASES} points, median of ${RUNS}`);
  for (const name of Object.keys(WAYS)) {
    const r = spawnSync(process.execPath, [fileURLToPath(import.meta.url), name], { stdio: 'inherit' });
    if (r.status !== 0) process.exit(r.status ?? 1);
  }
}
