// Measures gzip decompression in a worker of headless Chromium, as the page's reading workers would
// run it: the browser's DecompressionStream('gzip') against fflate's streaming Gunzip, and the
// page's gunzipStream (viewer/js/io/gunzip.js), which hands what it can to the former, and its
// decompressedFile (the File the loaders mount) built from that stream, on a
// FASTA-like genome of SIZE_MIB MiB compressed three ways: one gzip member (gzip -6), bgzip's
// 64 KiB blocks, and gzip members of 1 MiB laid one after another (cat a.gz b.gz). Each figure is
// MB/s of decompressed output (10^6 bytes), the best of RUNS runs, with the byte count checked
// against the original; a method that fails or stops early on a file says so.
//
//   node bench/gunzip_bench.mjs        SIZE_MIB (default 64), RUNS (default 5), WORK (a temp dir)
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { launchChromium, ROOT } from '../tests/viz/browser.mjs';
import { randomGenome } from '../tests/viz/random_genome.mjs';

const SIZE = Number(process.env.SIZE_MIB || 64) << 20;
const RUNS = Number(process.env.RUNS || 5);
const WORK = process.env.WORK || join(tmpdir(), 'gunzip-bench');
mkdirSync(WORK, { recursive: true });

const plain = randomGenome(SIZE, 'bench genome');
const files = { 'one member (gzip -6)': gzipSync(plain, { level: 6 }) };
try {
  writeFileSync(join(WORK, 'g.fa'), plain);
  files['bgzip (64 KiB members)'] = execFileSync('bgzip', ['-c', join(WORK, 'g.fa')], { maxBuffer: 2 * SIZE });
} catch {
  console.log('bgzip not found (Debian package tabix): its row is left out');
}
const parts = [];
for (let i = 0; i < SIZE; i += 1 << 20) parts.push(gzipSync(plain.subarray(i, i + (1 << 20))));
files['1 MiB members, concatenated'] = Buffer.concat(parts);

// The page's module and fflate, from viewer/ as the site lays them out.
const SERVED = ['js/io/gunzip.js', 'js/io/compression.js', 'js/io/decompressed_file.js', 'node_modules/fflate/esm/browser.js'];
const bodies = new Map(SERVED.map((p) => [`/${p}`, readFileSync(join(ROOT, 'viewer', p))]));
Object.values(files).forEach((bytes, i) => bodies.set(`/f${i}.gz`, bytes));
bodies.set('/', Buffer.from('<!doctype html><title>gunzip bench</title>'));

const server = createServer((req, res) => {
  const body = bodies.get(req.url);
  if (!body) { res.writeHead(404).end(); return; }
  const type = req.url.endsWith('.js') ? 'text/javascript' : req.url === '/' ? 'text/html' : 'application/octet-stream';
  res.writeHead(200, { 'content-type': type, 'content-length': body.length }).end(body);
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const origin = `http://127.0.0.1:${server.address().port}`;

// The worker: decompresses a Blob by each method and counts the output, without keeping it.
const WORKER = `
import { Gunzip } from '${origin}/node_modules/fflate/esm/browser.js';
import { gunzipStream } from '${origin}/js/io/gunzip.js';
import { decompressedFile } from '${origin}/js/io/decompressed_file.js';
async function native(blob) {
  let n = 0;
  const reader = blob.stream().pipeThrough(new DecompressionStream('gzip')).getReader();
  for (;;) { const { done, value } = await reader.read(); if (done) return n; n += value.length; }
}
async function withFflate(blob) {
  let n = 0;
  const g = new Gunzip((chunk) => { n += chunk.length; });
  const reader = blob.stream().getReader();
  for (;;) { const { done, value } = await reader.read(); if (done) break; g.push(value); }
  g.push(new Uint8Array(0), true);
  return n;
}
async function page(blob) {
  let n = 0;
  const reader = gunzipStream(blob).getReader();
  for (;;) { const { done, value } = await reader.read(); if (done) return n; n += value.length; }
}
const METHODS = { native, fflate: withFflate, gunzipStream: page, decompressedFile: async (blob) => (await decompressedFile(blob)).size };
onmessage = async ({ data: { url, method } }) => {
  const blob = await (await fetch(url)).blob();
  const t0 = performance.now();
  try {
    const bytes = await METHODS[method](blob);
    postMessage({ bytes, ms: performance.now() - t0 });
  } catch (err) {
    postMessage({ error: String(err && err.message || err), ms: performance.now() - t0 });
  }
};`;

const browser = await launchChromium();
const page = await browser.newPage();
await page.goto(origin + '/');
const rows = [];
let i = 0;
for (const [label, bytes] of Object.entries(files)) {
  const url = `${origin}/f${i++}.gz`;
  for (const method of ['native', 'fflate', 'gunzipStream', 'decompressedFile']) {
    const runs = await page.evaluate(async ({ src, url, method, runs }) => {
      const w = new Worker(URL.createObjectURL(new Blob([src], { type: 'text/javascript' })), { type: 'module' });
      const out = [];
      for (let r = 0; r < runs; r++) {
        out.push(await new Promise((ok) => { w.onmessage = (e) => ok(e.data); w.postMessage({ url, method }); }));
      }
      w.terminate();
      return out;
    }, { src: WORKER, url, method, runs: RUNS });
    const failed = runs.find((r) => r.error || r.bytes !== SIZE);
    const best = Math.min(...runs.map((r) => r.ms));
    rows.push({
      file: label, method, 'compressed MB': (bytes.length / 1e6).toFixed(1),
      result: failed ? (failed.error ? `fails: ${failed.error}` : `stops early: ${failed.bytes} of ${SIZE} bytes`) : 'exact length',
      'MB/s out': failed ? '-' : (SIZE / 1e6 / (best / 1000)).toFixed(0),
    });
  }
}
await browser.close();
server.close();
console.log(`Decompressing a ${SIZE >> 20} MiB genome in a worker of headless Chromium (${(await import('node:os')).cpus()[0].model}), best of ${RUNS}:`);
console.table(rows);
