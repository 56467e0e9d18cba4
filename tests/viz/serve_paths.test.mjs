// viewer/serve.mjs keeps to its folder (node --test): path traversal in all its spellings,
// symbolic links that lead out of the folder, a folder swapped for such a link while it is asked
// for, and requests whose Host does not name the server.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { get, logLines, settledLogLines, startServe } from './serve_process.mjs';

let top;
let server;

// top/secret.txt lies beside the served folder top/site; top/site_link -> site; top/outside holds
// a secret f.txt.
before(async () => {
  top = mkdtempSync(join(tmpdir(), 'serve-paths-'));
  const site = join(top, 'site');
  mkdirSync(join(site, 'sub'), { recursive: true });
  writeFileSync(join(top, 'secret.txt'), 'outside\n');
  writeFileSync(join(site, 'index.html'), 'index\n');
  writeFileSync(join(site, 'sub', 'a.txt'), 'a\n');
  const links = [ // name in site, target
    ['etc_link', '/etc'],
    ['out_link', '../secret.txt'],
    ['out_dir_link', '..'],
    ['abs_out_link', join(top, 'secret.txt')],
    ['in_link', 'sub/a.txt'],
    ['sub_link', 'sub'],
    ['abs_in_link', join(site, 'sub', 'a.txt')],
    ['dangling', 'no_such_file'],
    ['loop', 'loop'],
  ];
  for (const [name, target] of links) symlinkSync(target, join(site, name));
  symlinkSync('site', join(top, 'site_link'));
  mkdirSync(join(top, 'outside'));
  writeFileSync(join(top, 'outside', 'f.txt'), 'secret\n');
  server = await startServe(site);
});

after(async () => {
  if (server) await server.stop();
  if (top) rmSync(top, { recursive: true, force: true });
});

// Checks each case's answer, and that exactly the cases marked `log` left one line each.
async function check(srv, cases) {
  const before = logLines(srv, /./).length;
  const logged = [];
  for (const c of cases) {
    const method = c.method || 'GET';
    const r = await get(srv.port, c.path, { method, host: c.host });
    const what = `${method} ${c.path} Host ${JSON.stringify(c.host)}`;
    if (Array.isArray(c.status)) assert.ok(c.status.includes(r.status), `${what}: ${r.status}`);
    else assert.equal(r.status, c.status, what);
    if (c.body !== undefined) assert.equal(r.body.toString(), c.body, what);
    if (c.status === 200) assert.equal(Number(r.headers['content-length']), Buffer.byteLength(c.full ?? c.body ?? ''), what);
    if (c.log) logged.push(`${c.status} ${method} ${c.path}: `);
  }
  // The server's log line can reach this process after the answer it belongs to.
  const lines = (await settledLogLines(srv, /./, before + logged.length)).slice(before);
  assert.equal(lines.length, logged.length, lines.join('\n'));
  logged.forEach((start, k) => assert.ok(lines[k].startsWith(start), `${lines[k]} (wanted ${start}…)`));
  assert.ok(srv.alive());
}

test('path traversal in any spelling is refused, dot segments inside the folder still work', async () => {
  await check(server, [
    { path: '/', status: 200, body: 'index\n' },
    { path: '/sub/a.txt', status: 200, body: 'a\n' },
    { path: '/sub/a.txt', method: 'HEAD', status: 200, body: '', full: 'a\n' },
    { path: '/sub/%2e%2e/index.html', status: 200, body: 'index\n' },
    { path: '/sub/./a.txt', status: 200, body: 'a\n' },
    { path: '/../secret.txt', status: 404 },
    { path: '/sub/../../secret.txt', status: 404 },
    { path: '/%2e%2e/secret.txt', status: 404 },
    { path: '/%2E%2E/secret.txt', status: 404 },
    { path: '/.%2e/secret.txt', status: 404 },
    { path: '/..%2fsecret.txt', status: 404 },
    { path: '/%2e%2e%2fsecret.txt', status: 404 },
    { path: '/sub/..%2f..%2fsecret.txt', status: 404 },
    { path: '/sub%2f..%2f..%2fsecret.txt', status: 404 },
    { path: '/..%5csecret.txt', status: 404 },
    { path: '/%252e%252e/secret.txt', status: 404 },
    { path: '//../secret.txt', status: 404 },
    { path: '/%00', status: 404 },
    { path: '/sub/a.txt%00.html', status: 404 },
    { path: '/%', status: 400 },
    { path: '/%zz/a.txt', status: 400 },
    { path: '/sub', status: 404 },
    { path: '/sub/', status: 404 },
    { path: '/', method: 'POST', status: 405 },
  ]);
});

test('a symbolic link is followed only while it stays inside the folder; one that leads out is 404', async () => {
  await check(server, [
    { path: '/in_link', status: 200, body: 'a\n' },
    { path: '/sub_link/a.txt', status: 200, body: 'a\n' },
    { path: '/abs_in_link', status: 200, body: 'a\n' },
    { path: '/etc_link/passwd', status: 404, log: true },
    { path: '/etc_link/hostname', method: 'HEAD', status: 404, log: true },
    { path: '/out_link', status: 404, log: true },
    { path: '/abs_out_link', status: 404, log: true },
    { path: '/out_dir_link/secret.txt', status: 404, log: true },
    { path: '/out_dir_link/site/index.html', status: 200, body: 'index\n' },
    { path: '/etc_link/', status: 404 },
    { path: '/dangling', status: 404 },
    { path: '/loop', status: 404, log: true },
  ]);
});

test('a folder swapped for a link out of the folder between lookup and open is never followed out', async (t) => {
  const site = join(top, 'site');
  mkdirSync(join(site, 'd'));
  writeFileSync(join(site, 'd', 'f.txt'), 'inside\n');
  symlinkSync(join(top, 'outside'), join(site, 'd_link'));
  const before = logLines(server, /./).length;
  // Another process keeps swapping site/d between the folder and a link to top/outside, until
  // it is stopped.
  const swapper = spawn(process.execPath, ['-e', `
    const fs = require('fs');
    const [d, parked, link] = process.argv.slice(1);
    process.stdin.on('end', () => process.exit(0)).resume();
    const flip = () => {
      for (let k = 0; k < 200; k++) {
        fs.renameSync(d, parked);
        fs.renameSync(link, d);
        fs.renameSync(d, link);
        fs.renameSync(parked, d);
      }
      setImmediate(flip);
    };
    flip();`, join(site, 'd'), join(site, 'd_parked'), join(site, 'd_link')], { stdio: ['pipe', 'inherit', 'inherit'] });
  const swapped = new Promise((r) => swapper.on('exit', r));
  const seen = { 200: 0, 404: 0 };
  let left = 2000;
  const asker = async () => {
    while (left-- > 0) {
      const r = await get(server.port, '/d/f.txt');
      assert.ok(r.status === 200 || r.status === 404, `status ${r.status}`);
      seen[r.status]++;
      if (r.status === 200) assert.equal(r.body.toString(), 'inside\n');
    }
  };
  try {
    await Promise.all(Array.from({ length: 8 }, asker));
  } finally {
    swapper.stdin.end();
  }
  assert.equal(await swapped, 0);
  // A logged request after them all: once its line is in, so are theirs.
  const loops = logLines(server, /^404 GET \/loop: /).length;
  assert.equal((await get(server.port, '/loop')).status, 404);
  assert.equal((await settledLogLines(server, /^404 GET \/loop: /, loops + 1)).length, loops + 1);
  // Every refusal of a swapped folder is one line; a name missing mid-swap is a plain 404.
  const lines = logLines(server, /./).slice(before).filter((l) => !l.startsWith('404 GET /loop: '));
  for (const line of lines) assert.match(line, /^404 GET \/d\/f\.txt: /);
  assert.ok(lines.length <= seen[404], `${lines.length} lines for ${seen[404]} answers 404`);
  const caught = lines.filter((l) => l.includes('swapped')).length;
  t.diagnostic(`answers ${JSON.stringify(seen)}; ${caught} opened through a swapped folder and refused`);
  assert.ok(server.alive());
});

test('a served folder given through a symbolic link serves what lies inside its real path', async () => {
  const linked = await startServe(join(top, 'site_link'));
  try {
    await check(linked, [
      { path: '/', status: 200, body: 'index\n' },
      { path: '/in_link', status: 200, body: 'a\n' },
      { path: '/sub_link/a.txt', status: 200, body: 'a\n' },
      { path: '/out_link', status: 404, log: true },
      { path: '/../secret.txt', status: 404 },
    ]);
  } finally {
    await linked.stop();
  }
});

test('a Host header that does not name this server is 403, one log line each', async () => {
  const p = server.port;
  const other = p === 65535 ? p - 1 : p + 1;
  const ok = (host) => ({ path: '/', host, status: 200, body: 'index\n' });
  const refused = (host, path = '/') => ({ path, host, status: 403, body: 'forbidden\n', log: true });
  await check(server, [
    ok(`127.0.0.1:${p}`),
    ok(`localhost:${p}`),
    ok(`[::1]:${p}`),
    ok(`LocalHost:${p}`),
    refused(`evil.example:${p}`),
    refused('evil.example'),
    refused(`localhost.evil.example:${p}`),
    refused(`127.0.0.1.nip.io:${p}`),
    refused(`127.0.0.2:${p}`),
    refused(`0.0.0.0:${p}`),
    refused(`127.0.0.1:${other}`),
    refused('127.0.0.1'),
    refused('localhost'),
    refused('[::1]'),
    refused(`127.0.0.1:${p}@evil.example`),
    refused(''),
    refused(`evil.example:${p}`, '/sub/a.txt'),
    refused(`evil.example:${p}`, '/../secret.txt'),
  ]);
  // Node itself answers an HTTP/1.1 request without a Host, with 400.
  const r = await get(p, '/', { host: null });
  assert.ok(r.status === 400 || r.status === 403, `no Host: ${r.status}`);
});
