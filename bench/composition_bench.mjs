// The composition tracks of a genome, timed in node and in the page's worker in headless Chromium
// (node bench/composition_bench.mjs [FASTA | BASES]; default: E. coli K-12 MG1655 from the build
// tree's example genomes, else 4,641,652 random letters; a number: that many random letters).
//   VIEWER_SITE  the folder served to Chromium (default viewer/: the worker needs no build)
//   ROUNDS       rounds (default 5)
// Each Chromium round starts a new worker, has it warm up for the genome's length (as the page
// would when a genome is loaded) and asks it twice: the first answer is what a page sees the first time, the second what
// it sees when the user changes the window (the first answer's arrays sent back to be filled). Prints per round the warm-up, and for each request
// the worker's computing time and the time from the request to the answer on the page's thread.
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';

import { startServer } from '../viewer/serve.mjs';
import { ROOT, launchChromium, VIEWPORT } from '../tests/viz/browser.mjs';
import { fastaLetters } from '../tests/viz/fasta_letters.mjs';
import { compositionTracks } from '../viewer/js/tracks/composition.js';

const ECOLI = join(ROOT, 'build', 'example_genomes', 'genomes', 'ecoli_mg1655.fasta.gz');
const arg = process.argv[2];
const bases = /^[0-9]+$/.test(arg || '') ? Number(arg) : 4641652;
const fasta = arg && !/^[0-9]+$/.test(arg) ? arg : (!arg && existsSync(ECOLI) ? ECOLI : null);
const SITE = resolve(process.env.VIEWER_SITE || join(ROOT, 'viewer'));
const ROUNDS = Number(process.env.ROUNDS || 5);

function randomLetters(n) {
  const out = new Uint8Array(n);
  let s = 1;
  for (let i = 0; i < n; i++) {
    s = (Math.imul(s, 1103515245) + 12345) >>> 0;
    out[i] = 'ACGT'.charCodeAt((s >>> 16) & 3);
  }
  return out;
}

const letters = fasta ? fastaLetters(fasta) : randomLetters(bases);
console.log(`genome: ${fasta || 'random letters'}, ${letters.length} bases`);

const nodeMs = [];
for (let round = 0; round < ROUNDS; round++) {
  const t0 = performance.now();
  const r = compositionTracks(letters);
  nodeMs.push(performance.now() - t0);
  if (round === 0) console.log(`window ${r.window}: origin at base ${r.origin + 1}, terminus at base ${r.terminus + 1} (1-based)`);
}
console.log(`node ${process.version}: ${nodeMs.map((ms) => ms.toFixed(0)).join(' ')} ms`);

const server = await startServer({ port: 0, root: SITE });
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: VIEWPORT });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.evaluate((b64) => {
    const text = atob(b64);
    const a = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) a[i] = text.charCodeAt(i);
    window.benchLetters = a;
  }, Buffer.from(letters.buffer, letters.byteOffset, letters.length).toString('base64'));
  for (let round = 1; round <= ROUNDS; round++) {
    const r = await page.evaluate(async () => {
      const worker = new Worker('/js/tracks/composition_worker.js', { type: 'module' });
      const ask = (message, transfer = []) => new Promise((done) => {
        const t0 = performance.now();
        worker.onmessage = (e) => done({ reply: e.data, ms: performance.now() - t0 });
        worker.postMessage(message, transfer);  // the letters copied: the page keeps them
      });
      const warm = await ask({ id: 1, op: 'warm', length: window.benchLetters.length });
      const first = await ask({ id: 2, op: 'compute', letters: window.benchLetters });
      const into = first.reply.tracks;
      const again = await ask({ id: 3, op: 'compute', letters: window.benchLetters, window: 10000, into },
        Object.values(into).map((t) => t.values.buffer));
      worker.terminate();
      const brief = ({ reply, ms }) => ({ ok: reply.ok, failure: reply.failure, workerMs: reply.ms, replyMs: ms, origin: reply.origin });
      return [brief(first), brief(again), warm.ms];
    });
    const bad = r.slice(0, 2).find((x) => !x.ok);
    if (bad) { console.log(`round ${round}: ${JSON.stringify(bad.failure)}`); break; }
    console.log(`chromium round ${round}: warm-up ${r[2].toFixed(0)} ms; first request ${r[0].workerMs.toFixed(0)} ms in the worker, ${r[0].replyMs.toFixed(0)} ms to the answer; ` +
      `second (window 10,000, arrays reused) ${r[1].workerMs.toFixed(0)} ms, ${r[1].replyMs.toFixed(0)} ms`);
  }
} finally {
  await browser.close();
  server.close();
}
