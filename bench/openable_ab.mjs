// A/B of the page's decompression of one gzip file (workers/openable.js, as opening a file runs
// it) between the page's code at a commit (A) and the working tree's (B), in one headless
// Chromium page, run by run in alternating order so that a shared machine's load falls on both
// alike: A as it was, B with the worker it starts ahead, and B with a worker started for the call
// (a fresh copy of its module). Each call waits PAUSE_MS first, as a file dropped on a page at
// rest does. Prints, for each, the worker's own time and the time from the call to the File in
// hand, median and best, in ms and MB/s of output (10^6 bytes).
//
//   node bench/openable_ab.mjs FILE.gz [COMMIT]   COMMIT (default HEAD) is A; RUNS (default 21),
//                                                 PAUSE_MS (default 400), WORK (a temp dir)
import { execFileSync } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { startServer } from '../viewer/serve.mjs';
import { launchChromium, ROOT } from '../tests/viz/browser.mjs';

const [file, commit = 'HEAD'] = process.argv.slice(2);
if (!file) {
  console.error('usage: node bench/openable_ab.mjs FILE.gz [COMMIT]');
  process.exit(2);
}
const RUNS = Number(process.env.RUNS || 21);
const PAUSE_MS = Number(process.env.PAUSE_MS || 400);
const WORK = process.env.WORK || mkdtempSync(join(tmpdir(), 'openable-ab-'));

// The site's two copies side by side, each with the fflate its gunzip imports.
for (const side of ['A', 'B']) {
  rmSync(join(WORK, side), { recursive: true, force: true });
  mkdirSync(join(WORK, side), { recursive: true });
  cpSync(join(ROOT, 'viewer', 'node_modules', 'fflate'), join(WORK, side, 'node_modules', 'fflate'), { recursive: true });
}
execFileSync('sh', ['-c', 'git -C "$1" archive "$2" viewer/js | tar -x -C "$3" --strip-components=1', 'sh', ROOT, commit, join(WORK, 'A')]);
cpSync(join(ROOT, 'viewer', 'js'), join(WORK, 'B', 'js'), { recursive: true });
writeFileSync(join(WORK, 'file.gz'), readFileSync(file));
writeFileSync(join(WORK, 'index.html'), '<!doctype html><title>openable A/B</title>');

const server = await startServer({ port: 0, root: WORK });
const browser = await launchChromium();
const page = await browser.newPage();
await page.goto(`http://127.0.0.1:${server.address().port}/`);
const { size, times } = await page.evaluate(async ({ runs, pauseMs }) => {
  const blob = new File([await (await fetch('/file.gz')).blob()], 'file.gz');
  const A = await import('/A/js/workers/openable.js');
  const B = await import('/B/js/workers/openable.js');
  if (B.warmDecompression) B.warmDecompression();
  const times = { 'A': [], 'B, worker started ahead': [], 'B, worker started for the call': [] };
  let out = 0;
  const timed = async (key, open) => {
    await new Promise((ok) => setTimeout(ok, pauseMs));
    const t0 = performance.now();
    const opened = await open(blob);
    if (opened.failure) throw new Error(opened.failure.message);
    times[key].push({ call: performance.now() - t0, worker: opened.ms });
    out = opened.file.size;
  };
  for (let r = 0; r < runs; r++) {
    const order = Object.keys(times);
    if (r % 2) order.reverse();
    for (const key of order) {
      if (key === 'A') await timed(key, A.openable);
      else if (key.endsWith('ahead')) await timed(key, B.openable);
      else await timed(key, (await import(`/B/js/workers/openable.js?fresh=${r}`)).openable);
    }
  }
  return { size: out, times };
}, { runs: RUNS, pauseMs: PAUSE_MS });
await browser.close();
server.close();
if (!process.env.WORK) rmSync(WORK, { recursive: true, force: true });

const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
const figure = (ms) => `${ms.toFixed(1)} ms, ${(size / 1e6 / (ms / 1000)).toFixed(0)} MB/s`;
console.log(`${file}: ${(size / 1e6).toFixed(2)} MB out; A = ${commit}, B = the working tree; ${RUNS} runs each`);
console.table(Object.entries(times).map(([what, t]) => ({
  what,
  'in the worker, median': figure(median(t.map((x) => x.worker))),
  'best': figure(Math.min(...t.map((x) => x.worker))),
  'from the call, median': figure(median(t.map((x) => x.call))),
  'best ': figure(Math.min(...t.map((x) => x.call))),
})));
