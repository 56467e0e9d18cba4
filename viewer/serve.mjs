// Serves the viewer on 127.0.0.1:  node viewer/serve.mjs [--root DIR] [PORT]
// Static files only, GET and HEAD, nothing outside the served directory. By default that is the
// built site in build/viewer (page, three.js and the WebAssembly modules) when it exists, else
// this directory (the page without the modules: CSV files only).
import { createServer } from 'node:http';
import { createReadStream, existsSync, statSync } from 'node:fs';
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
  const server = createServer((req, res) => {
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
    const file = normalize(join(root, path));
    let st;
    if (!(file === root || file.startsWith(root + sep)) || !(st = statOf(file)) || !st.isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
    res.writeHead(200, {
      'Content-Type': TYPES[extname(file).toLowerCase()] || 'application/octet-stream',
      'Content-Length': st.size,
      'Cache-Control': 'no-cache',
    });
    if (req.method === 'HEAD') res.end();
    else createReadStream(file).pipe(res);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

function statOf(file) {
  try { return statSync(file); } catch { return null; }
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
