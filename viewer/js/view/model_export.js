// The points as a 3D model for other 3D software (ParaView, MeshLab, Blender): binary PLY with a
// colour per point, and glTF binary (GLB) as points with COLOR_0.
//
// A part is one strand as the page holds it: {position: Float32Array of x, y, z per point,
// color: Uint8Array of r, g, b (0..255) or Float32Array of r, g, b (0..1) per point, or none
// (white)}. Both formats store the colours as bytes, the page's own when it holds bytes.
//
// Both files are written straight from the arrays, a slice of points at a time into one scratch
// buffer that each slice's Blob copies: the peak is the file plus the slice. three.js's exporters
// were measured against this on 9.3 M points (bench/model_export_bench.mjs): PLYExporter takes
// 14 times as long, writes float colours (it has no way to keep the page's normalised bytes as
// uchar) and converts them from linear to sRGB; GLTFExporter writes the same GLB in 6 times the
// time and 4 times the memory (710 MB over the arrays, against 177 MB), which a genome at the
// engine's cap could not spare.

export const PLY_TYPE = 'application/x-ply';
export const GLB_TYPE = 'model/gltf-binary';

// Bytes per PLY vertex: x, y, z as float32 and red, green, blue as uchar.
export const PLY_RECORD_BYTES = 15;

// Points per slice: about 16 MB of PLY records.
const SLICE_POINTS = 1 << 20;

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

// Writes points from..to of part as records of `stride` bytes into out from byte `at`: x, y, z as
// little-endian float32, then r, g, b as bytes (and zeros up to the stride). fields picks 'xyz',
// 'rgb' or both.
function writeRecords(out, view, at, part, from, to, stride, fields) {
  const p = part.position, c = part.color;
  for (let i = from; i < to; i++, at += stride) {
    let o = at;
    if (fields.xyz) {
      view.setFloat32(o, p[3 * i], true);
      view.setFloat32(o + 4, p[3 * i + 1], true);
      view.setFloat32(o + 8, p[3 * i + 2], true);
      o += 12;
    }
    if (fields.rgb) {
      out[o] = c ? colorByte(c, 3 * i) : 255;
      out[o + 1] = c ? colorByte(c, 3 * i + 1) : 255;
      out[o + 2] = c ? colorByte(c, 3 * i + 2) : 255;
    }
  }
}

// The records of every part, one after another, as Blobs of a slice each.
function recordBlobs(parts, counts, stride, fields) {
  const most = Math.min(SLICE_POINTS, Math.max(0, ...counts));
  const scratch = new Uint8Array(stride * most);
  const view = new DataView(scratch.buffer);
  const blobs = [];
  parts.forEach((part, k) => {
    for (let from = 0; from < counts[k]; from += SLICE_POINTS) {
      const to = Math.min(counts[k], from + SLICE_POINTS);
      writeRecords(scratch, view, 0, part, from, to, stride, fields);
      blobs.push(new Blob([scratch.subarray(0, stride * (to - from))]));
    }
  });
  return blobs;
}

// The binary little-endian PLY of the parts, one after another, as a Blob. name goes into a
// comment line of the header.
export function plyBlob(parts, name) {
  const counts = parts.map(pointCount);
  const total = counts.reduce((a, b) => a + b, 0);
  const comment = oneLine(name);
  const header = 'ply\n' +
    'format binary_little_endian 1.0\n' +
    (comment ? `comment ${comment}\n` : '') +
    `element vertex ${total}\n` +
    'property float x\nproperty float y\nproperty float z\n' +
    'property uchar red\nproperty uchar green\nproperty uchar blue\n' +
    'end_header\n';
  const records = recordBlobs(parts, counts, PLY_RECORD_BYTES, { xyz: true, rgb: true });
  return new Blob([header, ...records], { type: PLY_TYPE });
}

// ---- GLB --------------------------------------------------------------------------------------

const GLB_MAGIC = 0x46546c67, GLB_JSON = 0x4e4f534a, GLB_BIN = 0x004e4942;
const FLOAT = 5126, UNSIGNED_BYTE = 5121, ARRAY_BUFFER = 34962, POINTS = 0;

// The float32 bounds of a part's points: {min: [x, y, z], max: [x, y, z]}.
function bounds(position) {
  const min = [Infinity, Infinity, Infinity], max = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < position.length; i += 3) {
    for (let a = 0; a < 3; a++) {
      const v = position[i + a];
      if (v < min[a]) min[a] = v;
      if (v > max[a]) max[a] = v;
    }
  }
  return { min: min.map(Math.fround), max: max.map(Math.fround) };
}

// Zero bytes that bring length up to a multiple of 4, as the chunks and vertex elements want.
const pad4 = (length) => (4 - (length % 4)) % 4;

// The GLB of the parts as a Blob: a scene and a root node named name, holding one node of points
// per part that has any ("strand 1", "strand 2", ... unless a part brings its own name), each
// with POSITION (float, with its bounds) and COLOR_0 (normalised unsigned bytes, each element on
// its 4 bytes), and an unlit white material so that COLOR_0 is the colour.
export function glbBlob(parts, name) {
  const counts = parts.map(pointCount);
  const json = {
    asset: { version: '2.0', generator: 'helix viewer' },
    scene: 0,
    scenes: [{ name: String(name ?? ''), nodes: [0] }],
    nodes: [{ name: String(name ?? '') }],
    meshes: [], accessors: [], bufferViews: [], buffers: [],
    materials: [{ pbrMetallicRoughness: { metallicFactor: 0, roughnessFactor: 1 },
      extensions: { KHR_materials_unlit: {} } }],
    extensionsUsed: ['KHR_materials_unlit'],
  };
  const bin = [];
  let offset = 0;
  const addView = (blobs, byteLength, byteStride) => {
    json.bufferViews.push({ buffer: 0, byteOffset: offset, byteLength, byteStride, target: ARRAY_BUFFER });
    bin.push(...blobs);
    offset += byteLength;
    return json.bufferViews.length - 1;
  };
  parts.forEach((part, k) => {
    const n = counts[k];
    if (n === 0) return;  // glTF has no accessor of no elements
    const positions = addView(recordBlobs([part], [n], 12, { xyz: true }), 12 * n, 12);
    const colours = addView(recordBlobs([part], [n], 4, { rgb: true }), 4 * n, 4);
    const a = json.accessors.length;
    json.accessors.push({ bufferView: positions, componentType: FLOAT, count: n, type: 'VEC3', ...bounds(part.position) },
      { bufferView: colours, componentType: UNSIGNED_BYTE, normalized: true, count: n, type: 'VEC3' });
    json.meshes.push({ primitives: [{ mode: POINTS, attributes: { POSITION: a, COLOR_0: a + 1 }, material: 0 }] });
    json.nodes.push({ name: part.name ?? `strand ${k + 1}`, mesh: json.meshes.length - 1 });
  });
  if (json.nodes.length > 1) json.nodes[0].children = json.nodes.slice(1).map((_, i) => i + 1);
  if (offset > 0) json.buffers.push({ byteLength: offset });
  else { delete json.buffers; delete json.bufferViews; delete json.accessors; delete json.meshes; }

  const text = new TextEncoder().encode(JSON.stringify(json));
  const jsonLength = text.length + pad4(text.length);
  const jsonChunk = [chunkHeader(jsonLength, GLB_JSON), text, ' '.repeat(pad4(text.length))];
  const binChunk = offset > 0 ? [chunkHeader(offset, GLB_BIN), ...bin] : [];  // offset: 4s already
  const total = 12 + 8 + jsonLength + (offset > 0 ? 8 + offset : 0);
  const head = new DataView(new ArrayBuffer(12));
  head.setUint32(0, GLB_MAGIC, true);
  head.setUint32(4, 2, true);
  head.setUint32(8, total, true);
  return new Blob([head, ...jsonChunk, ...binChunk], { type: GLB_TYPE });
}

function chunkHeader(length, type) {
  const v = new DataView(new ArrayBuffer(8));
  v.setUint32(0, length, true);
  v.setUint32(4, type, true);
  return v;
}
