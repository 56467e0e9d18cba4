// velkor_host's side of the package's tests: its report, getters and frames for a genome, and
// the fields of two strands of records held against its frames CSV.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { FRAMES_COLUMNS } from './declared_formats.mjs';

// Columns of velkor_host's frames CSV for each field of the record, in element order, from the
// file's declaration: a column printed from v.field or v.field[k] holds that field's element.
const CSV_COLUMNS = {};
for (const { name, value } of FRAMES_COLUMNS) {
  const field = /^v\.([a-z_]+)(?:\[\d+\])?$/.exec(value);
  if (field) (CSV_COLUMNS[field[1]] ||= []).push(name);
}

function run(host, folder, args) {
  return execFileSync(host, args, { cwd: folder, encoding: 'utf8', maxBuffer: 1 << 28 });
}

// {report, getters}: the engine's standard output as velkor_host prints it, and its four getters.
export function hostEngine(host, folder, fasta) {
  const out = run(host, folder, [fasta]);
  const cut = out.indexOf('genome_length: ');
  const getters = {};
  for (const m of out.slice(cut).matchAll(/^(\w+): (\S+)$/gm)) getters[m[1]] = Number(m[2]);
  return { report: out.slice(0, cut), getters };
}

// The frame at start as velkor_host writes it: [strand 1 rows, strand 2 rows], each row an object
// of the CSV's columns.
export function hostFrame(host, folder, fasta, start) {
  const csv = join(folder, `frame_${start}.csv`);
  run(host, folder, [fasta, '1', String(start), '0', csv]);
  return frameRows(csv);
}

// A one-frame CSV of velkor_host's as [strand 1 rows, strand 2 rows], each row an object of its
// columns.
export function frameRows(csv) {
  const [header, ...lines] = readFileSync(csv, 'latin1').split('\n').filter((l) => l);
  const names = header.split(',');
  const rows = [[], []];
  for (const line of lines) {
    const row = Object.fromEntries(line.split(',').map((v, k) => [names[k], v]));
    rows[Number(row.strand) - 1][Number(row.vertex)] = row;
  }
  return rows;
}

const F32 = new Float32Array(1);
const U32 = new Uint32Array(F32.buffer);
function float32Bits(value) {
  F32[0] = value;
  return U32[0];
}

// Every field of every record that differs from velkor_host's: [{strand, vertex, field, got,
// host}]. strands: two Uint8Arrays of count records; layout: the package's vertex_layout.js. Floats
// are compared as float32 bits (nine significant digits in the CSV name one float exactly);
// strand 2's padding must be strand 1's, and strand 1's zero, as the package hands it out.
export function frameDifferences(strands, rows, count, layout) {
  const diffs = [];
  for (let s = 0; s < 2; s++) {
    if (rows[s].length !== count) {
      diffs.push({ strand: s + 1, field: 'count', got: count, host: rows[s].length });
      continue;
    }
    const view = new DataView(strands[s].buffer, strands[s].byteOffset, strands[s].byteLength);
    for (let j = 0; j < count; j++) {
      const note = (field, got, host) => { if (got !== host) diffs.push({ strand: s + 1, vertex: j, field, got, host }); };
      for (const [name, { offset, type, count: elements }] of Object.entries(layout.VERTEX_FIELDS)) {
        const at = j * layout.VERTEX_BYTES + offset;
        if (name === 'padding') {
          for (let k = 0; k < elements; k++) note(`${name}[${k}]`, view.getUint8(at + k), s === 0 ? 0 : strands[0][at + k]);
          continue;
        }
        CSV_COLUMNS[name].forEach((column, k) => {
          const text = rows[s][j][column];
          if (type === 'float32') note(`${name}[${k}]`, view.getUint32(at + 4 * k, true), float32Bits(Number(text)));
          else if (name === 'base') note(name, String.fromCharCode(view.getUint8(at)), text);
          else if (type === 'int32') note(name, view.getInt32(at, true), Number(text));
          else note(name, view.getUint8(at + k), Number(text));
        });
      }
    }
  }
  return diffs;
}

export function summary(diffs) {
  return `${diffs.length} differences, first: ${JSON.stringify(diffs.slice(0, 5))}`;
}

// The differences between the page's frame at start (its engine's bytes, through the test hooks)
// and velkor_host's rows of the same frame; n is points_per_frame.
export async function pageFrameDifferences(page, start, n, rows, layout) {
  const frame = await page.evaluate((s) => window.viewerTest.frameBytes(s), start);
  if (frame.result !== n) return [{ field: 'result', got: frame.result, host: n }];
  const bytes = Uint8Array.from(frame.bytes);
  const strands = [bytes.subarray(0, n * layout.VERTEX_BYTES), bytes.subarray(n * layout.VERTEX_BYTES)];
  return frameDifferences(strands, rows, n, layout);
}
