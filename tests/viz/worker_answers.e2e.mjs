// Every request the page makes of its workers is answered, whatever goes wrong in the worker or
// on the page: with its reply, a failure, or as cancelled, never left waiting (headless Chromium,
// node --test, on the built site).
//   VIEWER_SITE  the built site (default build/viewer)
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';

import { ROOT, openTestPage } from './browser.mjs';
import { test } from './page_test.mjs';

const SITE = resolve(process.env.VIEWER_SITE || join(ROOT, 'build', 'viewer'));
const LAMBDA = join(ROOT, 'data', 'lambda_phage.fasta');
// A request answers in milliseconds; one left waiting this long never will be.
const ANSWER_WAIT_MS = 60_000;

let viewer, page;

before(async () => {
  assert.ok(existsSync(join(SITE, 'wasm', 'helixgen.wasm')), `no built site in ${SITE}`);
  viewer = await openTestPage(SITE);
  page = viewer.page;
  // A genome chosen, for the spiral runs.
  await page.check('#tab-engine');
  await page.setInputFiles('#fasta-file', LAMBDA);
  await page.waitForFunction(() => !window.viewerState.loading && (window.viewerState.ready || window.viewerState.error),
    null, { timeout: 120000 });
  assert.equal(await page.evaluate(() => window.viewerState.error), null);
});

after(async () => {
  if (viewer) await viewer.close();
});

// In the page: a request to a generator worker given a module it cannot instantiate (it imports
// a function x.y that the generator's module does not give), so its module's start fails in an
// asynchronous step; the worker answers op, then still answers the next request (its memory: none,
// as no module started).
async function unusableModule(op) {
  const { workerClient } = await import('/js/workers/worker_client.js');
  const w = workerClient(new URL('/js/workers/generator_worker.js', location.href));
  const answer = (p) => p.then((r) => ({ ok: r.ok, kind: r.failure && r.failure.kind }),
    (e) => ({ ok: false, kind: e.failure && e.failure.kind }));
  try {
    const bad = new WebAssembly.Module(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0,
      1, 4, 1, 96, 0, 0, 2, 7, 1, 1, 120, 1, 121, 0, 0]));
    await w.request({ op: 'init', module: bad });
    const messages = {
      load: { op: 'load', file: new File(['>g\nACGT\n'], 'g.fasta'), key: 'g', name: 'g.fasta' },
      warm: { op: 'warm' },
      statistics: { op: 'statistics', amplitudes: [new Float64Array(4)], codes: [new Uint8Array(4)] },
    };
    const first = await answer(w.request(messages[op]));
    const next = await w.request({ op: 'memory' }).then((r) => r.memory);
    return { first, next };
  } finally {
    w.terminate();
  }
}

// In the page: a worker of the page's kind (worker_support.js serving its requests) whose request
// never settles while a promise it let go rejects: the request fails, as the worker is broken.
async function looseRejection() {
  const { workerClient } = await import('/js/workers/worker_client.js');
  const source = `import { serveRequests } from '${location.origin}/js/workers/worker_support.js';
    serveRequests({ stuck: () => { Promise.reject(new Error('let go')); return new Promise(() => {}); } });`;
  const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  const w = workerClient(url);
  try {
    const first = await w.request({ op: 'stuck' }).then((r) => ({ ok: r.ok }),
      (e) => ({ ok: false, kind: e.failure && e.failure.kind, message: e.message }));
    const next = await w.request({ op: 'stuck' }).then(() => ({ ok: true }),
      (e) => ({ ok: false, kind: e.failure && e.failure.kind }));
    return { first: { ok: first.ok, kind: first.kind, said: /let go/.test(first.message) }, next };
  } finally {
    w.terminate();
    URL.revokeObjectURL(url);
  }
}

// In the page: a request the worker cannot read (it comes as null, as does a message the browser
// had no memory to read), then one it can: the worker tells of the first as a fault and still
// answers the second.
async function unreadableRequest() {
  const w = new Worker(new URL('/js/workers/generator_worker.js', location.href), { type: 'module' });
  const seen = [];
  const answered = new Promise((resolve) => {
    w.onmessage = (e) => { seen.push(e.data); if (e.data && e.data.id === 7) resolve(); };
  });
  w.postMessage(null);
  w.postMessage({ id: 7, op: 'memory' });
  await answered;
  w.terminate();
  return seen.map((m) => (m.fault !== undefined ? 'fault' : `answer ${m.id}`));
}

// In the page: a worker whose reply cannot be read (null): the request fails.
async function unreadableReply() {
  const { workerClient } = await import('/js/workers/worker_client.js');
  const url = URL.createObjectURL(new Blob(['self.onmessage = () => self.postMessage(null);'], { type: 'text/javascript' }));
  const w = workerClient(url);
  try {
    return await w.request({ op: 'any' }).then(() => 'answered', (e) => e.failure.kind);
  } finally {
    w.terminate();
    URL.revokeObjectURL(url);
  }
}

// In the page: a spiral run superseded by the next one, or stopped by cancelSpiral, while its
// workers load the genome; both runs answer.
async function supersededRun(how) {
  const host = await import('/js/workers/generator_host.js');
  const file = document.querySelector('#fasta-file').files[0];
  const kind = (r) => (r.ok ? 'ok' : r.failure.kind);
  const first = host.generateSpiral(file, `${how} first`, -1, 5000000);
  let second = null;
  if (how === 'superseded') second = host.generateSpiral(file, `${how} second`, -1, 5000000);
  else host.cancelSpiral();
  return { first: kind(await first), second: second && kind(await second) };
}

// [name, what the page runs, its argument, the answers]
const CASES = [
  ['a module that cannot be instantiated: load answers a module failure', unusableModule, 'load',
    { first: { ok: false, kind: 'module' }, next: 0 }],
  ['a module that cannot be instantiated: warm answers a module failure', unusableModule, 'warm',
    { first: { ok: false, kind: 'module' }, next: 0 }],
  ['a module that cannot be instantiated: statistics answers a module failure', unusableModule, 'statistics',
    { first: { ok: false, kind: 'module' }, next: 0 }],
  ['a promise let go that rejects fails the request waiting, and the worker\'s later ones', looseRejection, null,
    { first: { ok: false, kind: 'module', said: true }, next: { ok: false, kind: 'module' } }],
  ['a request the worker cannot read is told of, and the next one answered', unreadableRequest, null,
    ['fault', 'answer 7']],
  ['a reply that cannot be read fails its request', unreadableReply, null, 'module'],
  ['a spiral run superseded while it loads answers as cancelled, the next one its spiral', supersededRun, 'superseded',
    { first: 'cancelled', second: 'ok' }],
  ['a spiral run cancelled while it loads answers as cancelled', supersededRun, 'cancelled',
    { first: 'cancelled', second: null }],
];

for (const [name, inPage, arg, want] of CASES) {
  test(name, async () => {
    let timer;
    const waited = new Promise((r) => { timer = setTimeout(() => r('never answered'), ANSWER_WAIT_MS); });
    try {
      const got = await Promise.race([page.evaluate(inPage, arg), waited]);
      assert.deepEqual(got, want);
    } finally {
      clearTimeout(timer);
    }
  });
}
