// Serves the viewer on 127.0.0.1:  node viewer/serve.mjs [--root DIR] [PORT]
// Static files only, GET and HEAD, nothing outside the served directory. By default that is the
// built site in build/viewer (page, three.js and the WebAssembly modules) when it exists, else
// this directory (the page without the modules: CSV files only).
//
// A file is served only when its real path (symbolic links followed) lies inside the directory's
// real path, and only to requests whose Host names this server, so that a web page whose name is
// rebound to 127.0.0.1 reads nothing. A file that cannot be read, or that disappears while it is
// looked up, is answered with 403, 404 or 500 and one line on standard error; the server goes on.
import { createServer } from 'node:http';
import { constants as FS, existsSync, realpathSync } from 'node:fs';
import { open, readlink, realpath } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = dirname(fileURLToPath(import.meta.url));
const BUILT_SITE = resolve(ROOT, '..', 'build', 'viewer');
const DEFAULT_PORT = 8000;
const USAGE = `Usage: node viewer/serve.mjs [--root DIR] [PORT]

Serves the viewer on http://127.0.0.1:PORT/ (default ${DEFAULT_PORT}; 0 picks a free port).
DIR is the directory to serve (default: build/viewer when it is built, else viewer/).
Build the site first with: cmake -S . -B build && cmake --build build --target viewer
`;

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.csv': 'text/csv',
  '.map': 'application/json',
  '.wasm': 'application/wasm',
};

export function startServer({ port = 8000, host = '127.0.0.1', root = ROOT } = {}) {
  let site;
  try {
    site = siteOf(root);
  } catch (e) {
    return Promise.reject(e);
  }
  const hosts = new Set();
  const server = createServer((req, res) => {
    answer(req, res, site, hosts).catch((e) => refuse(req, res, 500, `${e.code || e.message}`));
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      for (const name of hostNames(host, server.address().port)) hosts.add(name);
      resolve(server);
    });
  });
}

// The served directory by its given path and by its real one, each with the prefix its files
// start with.
function siteOf(root) {
  const given = resolve(root);
  const real = realpathSync(given);
  const under = (dir) => (dir.endsWith(sep) ? dir : dir + sep);
  return { given, real, givenPrefix: under(given), realPrefix: under(real) };
}

// Host header values that name this server: the loopback names, and the listening address
// itself; without the port only where it is the default one.
function hostNames(host, port) {
  const names = ['127.0.0.1', 'localhost', '[::1]'];
  if (host && host !== '0.0.0.0' && host !== '::') names.push(host.includes(':') ? `[${host}]` : host);
  const all = names.map((n) => `${n.toLowerCase()}:${port}`);
  if (port === 80) all.push(...names.map((n) => n.toLowerCase()));
  return all;
}

async function answer(req, res, site, hosts) {
  const hostHeader = req.headers.host;
  if (!hosts.has(String(hostHeader || '').toLowerCase())) {
    refuse(req, res, 403, `Host ${JSON.stringify(hostHeader ?? '')} does not name this server`);
    return;
  }
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.writeHead(405, { Allow: 'GET, HEAD' }).end();
    return;
  }
  let path;
  try {
    path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  } catch {
    res.writeHead(400).end();
    return;
  }
  if (path.endsWith('/')) path += 'index.html';
  const file = normalize(join(site.given, path));
  if (!file.startsWith(site.givenPrefix) || file.includes('\0')) {
    notFound(res);
    return;
  }
  let real;
  try {
    real = await realpath(file);
  } catch (e) {
    openFailed(req, res, e, false);
    return;
  }
  if (!real.startsWith(site.realPrefix)) {
    refuse(req, res, 404, 'its real path lies outside the served directory');
    return;
  }
  // Opened before it is looked at, so that the size sent is that of the file read. O_NONBLOCK
  // keeps a FIFO from blocking the open; O_NOFOLLOW refuses a link put in place since realpath.
  let fh;
  try {
    fh = await open(real, FS.O_RDONLY | FS.O_NONBLOCK | FS.O_NOFOLLOW);
  } catch (e) {
    openFailed(req, res, e, true);
    return;
  }
  // O_NOFOLLOW guards only the last name: a folder on the way swapped for a link since realpath
  // leads the open elsewhere. The kernel's own name for what was opened tells; a file removed
  // since it was opened at the checked name is still that file. Without /proc nothing is served.
  let opened;
  try {
    opened = await readlink(`/proc/self/fd/${fh.fd}`);
  } catch (e) {
    opened = `unknown (${e.code || e.message})`;
  }
  if (opened !== real && opened !== `${real} (deleted)`) {
    await fh.close().catch(() => {});
    refuse(req, res, 404, `a folder on its way was swapped since it was checked (opened ${opened})`);
    return;
  }
  let st;
  try {
    st = await fh.stat();
  } catch (e) {
    await fh.close().catch(() => {});
    refuse(req, res, 500, `cannot stat it (${e.code || e.message})`);
    return;
  }
  if (!st.isFile()) {
    await fh.close().catch(() => {});
    notFound(res);
    return;
  }
  res.writeHead(200, {
    'Content-Type': TYPES[extname(real).toLowerCase()] || 'application/octet-stream',
    'Content-Length': st.size,
    'Cache-Control': 'no-cache',
  });
  if (req.method === 'HEAD' || st.size === 0 || res.destroyed) {
    await fh.close().catch(() => {});
    res.end();
    return;
  }
  send(req, res, fh, st.size);
}

// Streams the open file to the client. The stream is destroyed, and its descriptor closed, when
// the client goes away; a file cut short while it is read ends the connection, so that the
// client does not wait for bytes promised in Content-Length.
function send(req, res, fh, size) {
  const stream = fh.createReadStream({ start: 0, end: size - 1 });
  stream.pipe(res, { end: false });
  stream.on('end', () => {
    if (stream.bytesRead === size) {
      res.end();
    } else {
      refuse(req, res, 500, `the file shrank to ${stream.bytesRead} bytes while it was sent`);
    }
  });
  stream.on('error', (e) => refuse(req, res, 500, `cannot read it (${e.code || e.message})`));
  res.on('close', () => stream.destroy());
}

// realpath or open failed: a name that is not there is a plain 404, logged only when it was
// there a moment ago; a file or folder that may not be read is 403; anything else is 500.
function openFailed(req, res, e, wasThere) {
  const code = e.code || e.message;
  if (code === 'ENOENT' || code === 'ENOTDIR' || code === 'ENAMETOOLONG') {
    if (wasThere) refuse(req, res, 404, `it was removed while it was looked up (${code})`);
    else notFound(res);
  } else if (code === 'ELOOP') {
    refuse(req, res, 404, `a symbolic link on its way loops or was put in place (${code})`);
  } else if (code === 'EACCES' || code === 'EPERM') {
    refuse(req, res, 403, `the server may not read it (${code})`);
  } else {
    refuse(req, res, 500, `cannot open it (${code})`);
  }
}

function notFound(res) {
  res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
}

const REASONS = { 403: 'forbidden', 404: 'not found', 500: 'server error' };

// One line on standard error, and the answer, or the end of the connection when the answer
// has already begun.
function refuse(req, res, status, why) {
  console.error(`${status} ${req.method} ${req.url}: ${why}`);
  if (res.headersSent) {
    res.destroy();
  } else {
    res.writeHead(status, { 'Content-Type': 'text/plain' }).end(`${REASONS[status]}\n`);
  }
}

// {root, port} from the command line, or {error} / {help}.
export function parseArgs(args) {
  let root = existsSync(join(BUILT_SITE, 'index.html')) ? BUILT_SITE : ROOT;
  let portText = null;
  for (let i = 0; i < args.length; i++) {
    const a = args[i];
    if (a === '--help' || a === '-h') return { help: true };
    if (a === '--root') {
      if (i + 1 >= args.length) return { error: '--root needs a directory' };
      root = resolve(args[++i]);
      if (!existsSync(join(root, 'index.html'))) return { error: `${root} holds no index.html` };
    } else if (portText === null && !a.startsWith('-')) {
      portText = a;
    } else {
      return { error: `unexpected argument "${a}"` };
    }
  }
  if (portText === null) portText = process.env.PORT || String(DEFAULT_PORT);
  if (!/^\d{1,5}$/.test(portText) || Number(portText) > 65535) {
    return { error: `"${portText}" is not a port number (0 to 65535)`, suggest: true };
  }
  return { root, port: Number(portText) };
}

async function main(args) {
  const opts = parseArgs(args);
  if (opts.help) {
    process.stdout.write(USAGE);
    return 0;
  }
  if (opts.error) {
    console.error(`Error: ${opts.error}; try: node viewer/serve.mjs ${opts.suggest ? 8080 : "--help"}`);
    return 1;
  }
  let server;
  try {
    server = await startServer({ port: opts.port, root: opts.root });
  } catch (e) {
    const other = opts.port === DEFAULT_PORT ? 8080 : DEFAULT_PORT;
    if (e.code === 'EADDRINUSE') {
      console.error(`Error: port ${opts.port} is in use; try: node viewer/serve.mjs ${other}`);
    } else if (e.code === 'EACCES') {
      console.error(`Error: port ${opts.port} needs privileges this user lacks; try: node viewer/serve.mjs ${other}`);
    } else {
      console.error(`Error: cannot listen on port ${opts.port} (${e.code || e.message}); try: node viewer/serve.mjs ${other}`);
    }
    return 1;
  }
  const { address, port } = server.address();
  console.log(`Viewer on http://${address}:${port}/  serving ${opts.root}  (Ctrl-C to stop)`);
  return null;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === normalize(process.argv[1])) {
  const status = await main(process.argv.slice(2));
  if (status !== null) process.exitCode = status;
}
