// The points as a 3D model for other 3D software (ParaView, MeshLab, Blender): binary PLY with a
// colour per point, and glTF binary (GLB) as points with COLOR_0.
//
// A part is one strand as the page holds it: {position: Float32Array of x, y, z per point,
// color: Uint8Array of r, g, b (0..255) or Float32Array of r, g, b (0..1) per point}.
//
// The PLY is written straight from the arrays: three.js's PLYExporter goes through a Vector3 and a
// DataView call per value, turns the page's normalised bytes into float colours (it has no way to
// keep them as uchar) and converts them from linear to sRGB; here the page's own bytes are kept.
// The GLB comes from three.js's GLTFExporter, which writes the accessors, their bounds and the
// chunks as the format wants them.
import * as THREE from 'three';
import { GLTFExporter } from 'three/addons/exporters/GLTFExporter.js';

export const PLY_TYPE = 'application/x-ply';
export const GLB_TYPE = 'model/gltf-binary';

// Bytes per PLY vertex: x, y, z as float32 and red, green, blue as uchar.
export const PLY_RECORD_BYTES = 15;

// A name as it can stand in one header line: line ends and other control characters would end or
// break the line, so they become spaces.
function oneLine(name) {
  return String(name ?? '').replace(/[\u0000-\u001f\u007f]/g, ' ').trim();
}

function pointCount(part) {
  const n = part.position.length / 3;
  if (!Number.isInteger(n)) throw new RangeError(`positions hold ${part.position.length} values, not x, y, z per point`);
  if (part.color && part.color.length !== 3 * n) {
    throw new RangeError(`colours hold ${part.color.length} values for ${n} points`);
  }
  return n;
}

// A colour value as a byte: bytes are kept, 0..1 floats scaled, rounded and held to 0..255.
function colorByte(color, i) {
  const v = color[i];
  if (color instanceof Uint8Array || color instanceof Uint8ClampedArray) return v;
  if (!(v > 0)) return 0;
  return v >= 1 ? 255 : Math.round(v * 255);
}

// The binary little-endian PLY of the parts, one after another, as a Uint8Array. name goes into a
// comment line of the header. A part without colours is written white.
export function plyBytes(parts, name) {
  const counts = parts.map(pointCount);
  const total = counts.reduce((a, b) => a + b, 0);
  const comment = oneLine(name);
  const header = new TextEncoder().encode(
    'ply\n' +
    'format binary_little_endian 1.0\n' +
    (comment ? `comment ${comment}\n` : '') +
    `element vertex ${total}\n` +
    'property float x\nproperty float y\nproperty float z\n' +
    'property uchar red\nproperty uchar green\nproperty uchar blue\n' +
    'end_header\n');
  const out = new Uint8Array(header.length + PLY_RECORD_BYTES * total);
  out.set(header, 0);
  const view = new DataView(out.buffer);
  let at = header.length;
  parts.forEach((part, k) => {
    const p = part.position, c = part.color;
    for (let i = 0; i < counts[k]; i++) {
      view.setFloat32(at, p[3 * i], true);
      view.setFloat32(at + 4, p[3 * i + 1], true);
      view.setFloat32(at + 8, p[3 * i + 2], true);
      out[at + 12] = c ? colorByte(c, 3 * i) : 255;
      out[at + 13] = c ? colorByte(c, 3 * i + 1) : 255;
      out[at + 14] = c ? colorByte(c, 3 * i + 2) : 255;
      at += PLY_RECORD_BYTES;
    }
  });
  return out;
}

// The GLB of the parts as an ArrayBuffer: a scene named name holding one node of points per part
// that has any ("strand 1", "strand 2", ... unless a part brings its own name), each with POSITION
// (float, with its bounds) and COLOR_0 (bytes as normalised unsigned bytes, floats as floats).
export async function glbBytes(parts, name) {
  const group = new THREE.Group();
  group.name = String(name ?? '');
  parts.forEach((part, k) => {
    const n = pointCount(part);
    if (n === 0) return;  // glTF has no accessor of no elements
    const geom = new THREE.BufferGeometry();
    geom.setAttribute('position', new THREE.BufferAttribute(part.position, 3));
    if (part.color) {
      const bytes = part.color instanceof Uint8Array || part.color instanceof Uint8ClampedArray;
      const color = bytes && !(part.color instanceof Uint8Array) ? new Uint8Array(part.color.buffer,
        part.color.byteOffset, part.color.length) : part.color;
      geom.setAttribute('color', new THREE.BufferAttribute(color, 3, bytes));
    }
    // White and unlit, so COLOR_0 alone gives the colour (and the exporter has no warning).
    const points = new THREE.Points(geom, new THREE.MeshBasicMaterial({ vertexColors: Boolean(part.color) }));
    points.name = part.name ?? `strand ${k + 1}`;
    group.add(points);
  });
  try {
    return await new GLTFExporter().parseAsync(group, { binary: true });
  } finally {
    for (const o of group.children) { o.geometry.dispose(); o.material.dispose(); }
  }
}
