// viewer/serve.mjs as a process of its own for the server's tests: started on a free port, under
// a descriptor limit and as an unprivileged user when asked, with its standard error kept; and
// requests sent as written (path verbatim, any Host header).
import { spawn, spawnSync } from 'node:child_process';
import { request as httpRequest } from 'node:http';
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

// Found from here rather than from browser.mjs, which needs the npm packages.
export const SERVE = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'viewer', 'serve.mjs');
const NOBODY = ['--reuid=65534', '--regid=65534', '--clear-groups'];

// The command prefix that runs a process as a user for whom chmod 000 means "may not read":
// [] when this process is not root; setpriv to uid 65534 when root and that user may read
// PROBE (a file of the site) and the server; null (with the reason) otherwise.
export function unprivileged(probe) {
  if (process.getuid() !== 0) return { prefix: [] };
  const check = `for (const p of process.argv.slice(1)) require('fs').accessSync(p, require('fs').constants.R_OK)`;
  const r = spawnSync('setpriv', [...NOBODY, '--', process.execPath, '-e', check, probe, SERVE], { encoding: 'utf8' });
  if (r.status === 0) return { prefix: ['setpriv', ...NOBODY, '--'] };
  const why = r.error?.code || r.stderr.trim().split('\n').find((l) => /Error|setpriv/.test(l)) || `status ${r.status}`;
  return { prefix: null, reason: `running as root, and uid 65534 cannot be used to serve ${probe} (${why})` };
}

// Starts the server on ROOT_DIR; resolves once it prints its address.
//   fdLimit  ulimit -n for the server;  prefix  command run in front (unprivileged().prefix)
export function startServe(rootDir, { fdLimit = null, prefix = [] } = {}) {
  const script = `${fdLimit ? `ulimit -n ${fdLimit} || exit 9; ` : ''}exec "$0" "$@"`;
  const args = [...prefix, 'bash', '-c', script, process.execPath, SERVE, '--root', rootDir, '0'];
  const child = spawn(args[0], args.slice(1), { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stderr.setEncoding('utf8').on('data', (d) => { err += d; });
  const exited = new Promise((done) => child.on('exit', (code, signal) => done({ code, signal })));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`server did not start: ${out}${err}`)), 15000);
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      reject(new Error(`server exited (${code ?? signal}) before it listened: ${err}`));
    });
    child.stdout.setEncoding('utf8').on('data', (d) => {
      out += d;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
      if (!m) return;
      clearTimeout(timer);
      resolve({
        port: Number(m[1]),
        pid: child.pid,
        stderr: () => err,
        alive: () => child.exitCode === null && child.signalCode === null,
        exited,
        stop: async () => {
          if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
          await exited;
        },
      });
    });
  });
}

// Open descriptors of a process (root may read another user's /proc/PID/fd).
export function openDescriptors(pid) {
  return readdirSync(`/proc/${pid}/fd`).length;
}

// One request; resolves to {status, headers, body, complete}. complete is false when the
// connection ended before the body did. `host` null sends no Host header.
export function get(port, path, { host, method = 'GET' } = {}) {
  return new Promise((resolve, reject) => {
    const headers = host === null ? {} : { Host: host ?? `127.0.0.1:${port}` };
    const req = httpRequest({ port, host: '127.0.0.1', path, method, headers, setHost: false, agent: false },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('error', () => {});
        res.on('close', () => resolve({
          status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks), complete: res.complete,
        }));
      });
    req.on('error', reject);
    req.end();
  });
}

// Lines of the server's standard error that match PATTERN.
export function logLines(server, pattern) {
  return server.stderr().split('\n').filter((l) => pattern.test(l));
}

// The same, once `wanted` of them have come or twenty seconds have passed: a log line can reach
// this process after the answer it belongs to, and on a loaded machine well after it.
export async function settledLogLines(server, pattern, wanted) {
  const until = Date.now() + 20000;
  for (;;) {
    const lines = logLines(server, pattern);
    if (lines.length >= wanted || Date.now() > until) return lines;
    await new Promise((r) => setTimeout(r, 20));
  }
}
