// viewer/serve.mjs under stress (node --test): run under a limit of 64 descriptors, it survives
// hundreds of abandoned and completed downloads, a file it may not read, a file removed or
// replaced while it is asked for, and a file cut short while it is sent; it answers throughout,
// logs one line per refused request, and its open descriptors come back to where they started.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { get, logLines, openDescriptors, settledLogLines, startServe, unprivileged } from './serve_process.mjs';

const FD_LIMIT = 64;
const BIG = 12 << 20; // well beyond what the loopback socket buffers hold, so a download can hang
const LOG_LINE = /^(403|404|500) (GET|HEAD) \S+: \S.*$/;

let site;
let server;
let who;
let bigBody;
let midBody;
let startFds;

function pattern(size, seed) {
  const b = Buffer.alloc(size);
  for (let i = 0; i < size; i += 4) b.writeUInt32LE((i * 2654435761 + seed) >>> 0, i);
  return b;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Asks for PATH and drops the connection as soon as the first bytes arrive.
function abandon(port, path) {
  return new Promise((resolve, reject) => {
    const s = connect(port, '127.0.0.1', () => s.write(`GET ${path} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`));
    s.once('data', () => s.destroy());
    s.on('error', reject);
    s.on('close', resolve);
  });
}

// Waits until the server holds at most `most` descriptors, for up to 30 s (a loaded machine
// closes them late); returns the last count.
async function settle(most) {
  let n = openDescriptors(server.pid);
  for (let i = 0; i < 300 && n > most; i++) {
    await sleep(100);
    n = openDescriptors(server.pid);
  }
  return n;
}

async function answersThroughout() {
  assert.ok(server.alive(), `the server died: ${server.stderr()}`);
  const r = await get(server.port, '/');
  assert.equal(r.status, 200);
  assert.equal(r.body.toString(), 'index\n');
}

before(async () => {
  site = mkdtempSync(join(tmpdir(), 'serve-files-'));
  chmodSync(site, 0o755); // the server may run as another user
  writeFileSync(join(site, 'index.html'), 'index\n');
  bigBody = pattern(BIG, 1);
  writeFileSync(join(site, 'big.bin'), bigBody);
  midBody = pattern(1 << 20, 4);
  writeFileSync(join(site, 'mid.bin'), midBody);
  who = unprivileged(join(site, 'index.html'));
  server = await startServe(site, { fdLimit: FD_LIMIT, prefix: who.prefix ?? [] });
  await answersThroughout();
  await sleep(200);
  startFds = openDescriptors(server.pid);
});

after(async () => {
  if (server) await server.stop();
  if (site) {
    chmodSync(site, 0o755);
    rmSync(site, { recursive: true, force: true });
  }
});

test(`300 abandoned and 110 completed downloads under ulimit -n ${FD_LIMIT} leave no descriptor open`, async () => {
  const completed = (path, body) => get(server.port, path).then((r) => {
    assert.equal(r.status, 200);
    assert.ok(r.complete, 'the download was cut');
    assert.ok(r.body.equals(body), `body of ${r.body.length} bytes differs`);
  });
  for (let wave = 0; wave < 50; wave++) {
    const jobs = [];
    for (let k = 0; k < 6; k++) jobs.push(abandon(server.port, '/big.bin'));
    jobs.push(completed('/mid.bin', midBody), completed('/mid.bin', midBody));
    if (wave % 5 === 0) jobs.push(completed('/big.bin', bigBody));
    await Promise.all(jobs);
    assert.ok(server.alive(), `the server died in wave ${wave}: ${server.stderr()}`);
  }
  const now = await settle(startFds + 2);
  assert.ok(now <= startFds + 2, `${now} descriptors open, ${startFds} at the start`);
  assert.equal(server.stderr(), '', 'an abandoned download is not an error');
  await answersThroughout();
});

test('a file or folder the server may not read is 403, one log line each', async (t) => {
  if (who.prefix === null) {
    t.skip(`unreadable files cannot be tested: ${who.reason}`);
    return;
  }
  writeFileSync(join(site, 'locked.csv'), 'strand\n');
  chmodSync(join(site, 'locked.csv'), 0o000);
  mkdirSync(join(site, 'locked_dir'));
  writeFileSync(join(site, 'locked_dir', 'inside.csv'), 'strand\n');
  chmodSync(join(site, 'locked_dir'), 0o000);
  const cases = [ // path, method
    ['/locked.csv', 'GET'],
    ['/locked.csv', 'HEAD'],
    ['/locked.csv', 'GET'],
    ['/locked_dir/inside.csv', 'GET'],
    ['/locked_dir/', 'GET'],
  ];
  for (const [path, method] of cases) {
    const r = await get(server.port, path, { method });
    assert.equal(r.status, 403, `${method} ${path}`);
    await answersThroughout();
  }
  const lines = await settledLogLines(server, /^403 /, cases.length);
  assert.equal(lines.length, cases.length, server.stderr());
  cases.forEach(([path, method], k) => assert.ok(lines[k].startsWith(`403 ${method} ${path}: `), lines[k]));
  chmodSync(join(site, 'locked_dir'), 0o755);
});

test('a file removed or replaced while it is asked for is sent whole or answered 404', async (t) => {
  const versions = [pattern(100_000, 2), pattern(300_000, 3)];
  const target = join(site, 'vanish.bin');
  const before404Logs = logLines(server, /^404 /).length;
  // Another process swaps the file in (write aside, rename over) and deletes it, as a build
  // that rewrites the site does, for as long as the requests go on.
  const churn = spawn(process.execPath, ['-e', `
    const fs = require('fs');
    const [target, a, b] = process.argv.slice(1);
    const bodies = [fs.readFileSync(a), fs.readFileSync(b)];
    const end = Date.now() + 3000;
    for (let k = 0; Date.now() < end; k++) {
      fs.writeFileSync(target + '.tmp', bodies[k % 2]);
      fs.renameSync(target + '.tmp', target);
      if (k % 3 === 2) fs.unlinkSync(target);
    }`, target, ...versions.map((v, k) => {
    const p = join(site, `version${k}.bin`);
    writeFileSync(p, v);
    return p;
  })], { stdio: 'inherit' });
  const churned = new Promise((r) => churn.on('exit', r));
  let running = true;
  churned.then(() => { running = false; });
  const seen = { 200: 0, 404: 0 };
  const asker = async () => {
    while (running) {
      const r = await get(server.port, '/vanish.bin');
      assert.ok(r.status === 200 || r.status === 404, `status ${r.status}`);
      seen[r.status]++;
      if (r.status === 200) {
        assert.ok(r.complete, 'the download was cut');
        assert.ok(versions.some((v) => v.equals(r.body)), `a body of ${r.body.length} bytes that is neither version`);
      }
    }
  };
  try {
    await Promise.all(Array.from({ length: 8 }, asker));
  } finally {
    running = false;
    if (churn.exitCode === null) churn.kill();
  }
  assert.equal(await churned, 0);
  assert.ok(seen[200] > 0 && seen[404] > 0, `answers: ${JSON.stringify(seen)}`);
  const logged = logLines(server, /^404 /).length - before404Logs;
  assert.ok(logged <= seen[404], `${logged} lines for ${seen[404]} answers`);
  t.diagnostic(`answers ${JSON.stringify(seen)}; ${logged} removed between lookup and open`);
  await answersThroughout();
});

test('a file cut short while it is sent ends the connection, with one log line', async () => {
  const path = join(site, 'shrink.bin');
  writeFileSync(path, bigBody);
  const received = await new Promise((resolve, reject) => {
    let bytes = 0;
    const s = connect(server.port, '127.0.0.1', () => s.write(`GET /shrink.bin HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\n\r\n`));
    s.once('data', async () => {
      // The server is now blocked on a full socket, part way into the file.
      s.pause();
      await sleep(300);
      truncateSync(path, 1000);
      s.resume();
    });
    s.on('data', (d) => { bytes += d.length; });
    s.on('error', reject);
    s.on('close', () => resolve(bytes));
  });
  assert.ok(received < BIG, `${received} bytes arrived`);
  const lines = await settledLogLines(server, /^500 GET \/shrink\.bin: /, 1);
  assert.equal(lines.length, 1, server.stderr());
  await answersThroughout();
});

test('every log line is one refused request, and the descriptors are back where they started', async () => {
  for (const line of server.stderr().split('\n').filter(Boolean)) assert.match(line, LOG_LINE);
  const now = await settle(startFds + 2);
  assert.ok(now <= startFds + 2, `${now} descriptors open, ${startFds} at the start`);
  await answersThroughout();
});
