// The page's helixgen in headless Chromium: generation of a genome's spiral across the workers
// and Save CSV of it, each timed inside the page (node bench/page_generator_bench.mjs FASTA [COUNT]).
//   VIEWER_SITE  the built site (default build/viewer)
//   WORKERS      that many equal ranges instead of the page's own plan
//   ROUNDS       rounds (default 3)
// Prints one line per round: workers, points, generation and Save CSV in seconds, CSV bytes.
import { resolve, join } from 'node:path';

import { startServer } from '../viewer/serve.mjs';
import { ROOT, launchChromium, VIEWPORT } from '../tests/viz/browser.mjs';

const [fasta, countArg] = process.argv.slice(2);
if (!fasta) { console.error('Usage: node bench/page_generator_bench.mjs FASTA [COUNT]'); process.exit(2); }
const SITE = resolve(process.env.VIEWER_SITE || join(ROOT, 'build', 'viewer'));
const ROUNDS = Number(process.env.ROUNDS || 3);

const server = await startServer({ port: 0, root: SITE });
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: VIEWPORT });
  await page.goto(`http://127.0.0.1:${server.address().port}/?test`);
  await page.waitForFunction(() => window.viewerState);
  await page.check('#tab-engine');  // the file is only picked here; the page's own load is not timed
  await page.setInputFiles('#fasta-file', resolve(fasta));
  await page.waitForFunction(() => !window.viewerState.loading, null, { timeout: 120000 });
  for (let round = 1; round <= ROUNDS; round++) {
    const r = await page.evaluate(async ({ count, round, workers }) => {
      const host = await import('/js/workers/generator_host.js');
      const file = document.querySelector('#fasta-file').files[0];
      const n = Math.min(count < 0 ? file.size : count, file.size);
      host.setRangeStarts(workers ? Array.from({ length: workers }, (_, k) => Math.floor((k * n) / workers)) : null);
      const t0 = performance.now();
      const g = await host.generateSpiral(file, `bench-${round}`, count, 2 ** 31 - 1);
      const t1 = performance.now();
      if (!g.ok) return { failure: g.failure };
      let calls = 0;
      const s = await host.spiralCsv(() => { calls++; });
      const t2 = performance.now();
      return { workers: g.workers, count: g.count, generateMs: g.generateMs, replyMs: t1 - t0, loadMs: g.loadMs, rangeMs: g.rangeMs, arraysMs: g.arraysMs, statisticsMs: g.statisticsMs,
        saveMs: t2 - t1, bytes: s.ok ? s.blob.size : -1, progressCalls: calls };
    }, { count: countArg ? Number(countArg) : -1, round, workers: Number(process.env.WORKERS || 0) });
    if (r.failure) { console.log(`round ${round}: ${JSON.stringify(r.failure)}`); break; }
    console.log(`round ${round}: ${r.workers} workers, ${r.count} points: generation ${(r.generateMs / 1000).toFixed(2)} s ` +
      `(load ${(r.loadMs / 1000).toFixed(2)} s, statistics ${(r.statisticsMs / 1000).toFixed(2)} s, reply ${(r.replyMs / 1000).toFixed(2)} s), Save CSV ${(r.saveMs / 1000).toFixed(2)} s, ` +
      `${r.bytes} bytes, ${r.progressCalls} progress calls; each range's generation in ms: ${r.rangeMs.join(' ')}, its arrays ${r.arraysMs.join(' ')}`);
  }
} finally {
  await browser.close();
  server.close();
}
