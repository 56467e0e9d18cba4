// viewer/serve.mjs from the command line (node --test): usage, and one clear line, not a stack
// trace, when it cannot serve.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:net';
import { join } from 'node:path';

import { SERVE } from './serve_process.mjs';

const ROOT = join(SERVE, '..', '..');

function serve(args) {
  const r = spawnSync(process.execPath, [SERVE, ...args], { encoding: 'utf8', timeout: 20000 });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

test('--help prints the usage and exits 0', () => {
  for (const flag of ['--help', '-h']) {
    const r = serve([flag]);
    assert.equal(r.status, 0, r.stderr);
    assert.match(r.stdout, /^Usage: node viewer\/serve\.mjs \[--root DIR\] \[PORT\]\n/);
    assert.equal(r.stderr, '');
  }
});

test('a bad command line is one line of what is wrong and what to try, and status 1', () => {
  const cases = [
    [['abc'], /^Error: "abc" is not a port number \(0 to 65535\); try: node viewer\/serve\.mjs 8080\n$/],
    [['65536'], /^Error: "65536" is not a port number/],
    [['-1'], /^Error: unexpected argument "-1"; try: node viewer\/serve\.mjs --help\n$/],
    [['80', '81'], /^Error: unexpected argument "81"/],
    [['--root'], /^Error: --root needs a directory/],
    [['--root', join(ROOT, 'tests')], /holds no index\.html/],
  ];
  for (const [args, pattern] of cases) {
    const r = serve(args);
    assert.equal(r.status, 1, `${args.join(' ')}: ${r.stdout}`);
    assert.match(r.stderr, pattern, args.join(' '));
    assert.equal(r.stderr.split('\n').length, 2, `one line: ${r.stderr}`);
  }
});

test('a port in use is one line that names it and another to try, and status 1', async () => {
  const holder = createServer();
  await new Promise((r) => holder.listen(0, '127.0.0.1', r));
  const { port } = holder.address();
  try {
    const r = serve([String(port)]);
    assert.equal(r.status, 1);
    assert.equal(r.stderr, `Error: port ${port} is in use; try: node viewer/serve.mjs 8000\n`);
  } finally {
    holder.close();
  }
});
