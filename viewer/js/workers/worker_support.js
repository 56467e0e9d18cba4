// What the workers need around an emscripten module: its standard output and error caught line
// by line, a C string in the module's memory for the length of one call, the dropped file mounted
// where it lies, a small genome to warm the module up with, and the page's requests answered one
// at a time.
import { failure, failureOf, thrownText } from '../io/failures.js';

// print and printErr for the module's options; take() hands over what was caught since last time.
export function outputCatcher() {
  let lines = [];
  return {
    print: (l) => lines.push({ err: false, text: l }),
    printErr: (l) => lines.push({ err: true, text: l }),
    take() {
      const out = lines;
      lines = [];
      return {
        stdout: out.filter((l) => !l.err).map((l) => l.text + '\n').join(''),
        stderr: out.filter((l) => l.err).map((l) => l.text + '\n').join(''),
      };
    },
  };
}

// fn(pointer) with text as a NUL-terminated UTF-8 string in M's memory, freed afterwards.
export function withCString(M, text, fn) {
  const bytes = 4 * text.length + 1;
  const p = M._malloc(bytes);
  M.stringToUTF8(text, p, bytes);
  try { return fn(p); } finally { M._free(p); }
}

const MOUNT = '/in';
const READ_BLOCK = 8 << 20;  // bytes fetched from the file at once past the first read
// The first read: the engine keeps at most 16,777,215 bases, 17,056,836 bytes in lines of 60, so
// a file of the engine's cap comes in one call, with room for headers; a longer one needs only
// its first part, and the blocks after it come as the readers ask.
const FIRST_READ = 18 << 20;

// WORKERFS reads the file with one FileReaderSync call, a round trip to the browser, per read of
// the C library's small buffer. Here each call fetches a block (FIRST_READ bytes from the start,
// READ_BLOCK bytes after) and the reads are served from it; each call costs a few milliseconds
// beyond its bytes, so the fewer the better. The file is still read where it lies. A file the
// browser can no longer read (changed or removed since it was chosen) is a read error, EIO, for
// the loader, which reports it as such.
const EIO = 29;
let readingMs = 0;  // time spent fetching blocks from the browser, for the figures

// Milliseconds the module's reads have waited for the browser so far.
export function fileReadingMs() {
  return readingMs;
}

function readInBlocks(FS) {
  const WORKERFS = FS.filesystems.WORKERFS;
  if (WORKERFS.readsInBlocks) return;
  const direct = WORKERFS.stream_ops.read;
  const read = (stream, buffer, offset, length, position) => {
    const node = stream.node;
    if (position >= node.size) return 0;
    const blockBytes = position === 0 ? FIRST_READ : READ_BLOCK;
    if (length >= blockBytes) return direct(stream, buffer, offset, length, position);
    let block = node.block;
    if (!block || position < block.start || position >= block.start + block.bytes.length) {
      if (!WORKERFS.reader) WORKERFS.reader = new FileReaderSync();
      const end = Math.min(node.size, position + blockBytes);
      const t0 = performance.now();
      block = node.block = { start: position, bytes: new Uint8Array(WORKERFS.reader.readAsArrayBuffer(node.contents.slice(position, end))) };
      readingMs += performance.now() - t0;
    }
    const at = position - block.start;
    const n = Math.min(length, block.bytes.length - at);
    buffer.set(block.bytes.subarray(at, at + n), offset);
    return n;
  };
  WORKERFS.stream_ops.read = (...args) => {
    try {
      return read(...args);
    } catch (err) {
      if (err instanceof FS.ErrnoError) throw err;
      throw new FS.ErrnoError(EIO);
    }
  };
  WORKERFS.readsInBlocks = true;
}

// fn(path) with file (a File or Blob) mounted read-only in M's file system under name, without
// copying it: the module's reads go to the file a block at a time. Unmounted afterwards.
export function withMountedFile(M, file, name, fn) {
  readInBlocks(M.FS);
  try { M.FS.mkdir(MOUNT); } catch { /* there already */ }
  const safe = (name || 'genome.fasta').replace(/[/\0]/g, '_') || 'genome.fasta';
  M.FS.mount(M.FS.filesystems.WORKERFS, { blobs: [{ name: safe, data: file }] }, MOUNT);
  try { return fn(`${MOUNT}/${safe}`); } finally { M.FS.unmount(MOUNT); }
}

// A FASTA text of bases letters the workers run their module on once before the first genome,
// so the browser has compiled the hot code fully before the first real call, which runs as one
// long call: the letters of every kind the loaders and the geometry table treat apart.
export function warmUpFasta(bases) {
  const letters = 'ACGTTGCANRYWACGGTCAT';
  let text = '>warm-up\n';
  for (let i = 0; i < bases; i++) text += letters[(i * 7 + (i >> 3)) % letters.length];
  return text + '\n';
}

// The module factory (an emscripten module's create function) makes with options, from the
// compiled WebAssembly.Module the page sent when there is one (so each worker does not compile it
// again), else fetching its own. A module that cannot be instantiated rejects: emscripten's own
// promise would wait for ever on a failed instantiateWasm, and the request with it.
export function makeModule(factory, options, compiled) {
  if (!compiled) return factory(options);
  return new Promise((resolve, reject) => {
    const instantiateWasm = (imports, done) => {
      WebAssembly.instantiate(compiled, imports).then((instance) => done(instance, compiled)).catch(reject);
      return {};
    };
    factory({ ...options, instantiateWasm }).then(resolve, reject);
  });
}

// Answers the page's {id, op, ...} messages with ops[op], one at a time in the order they came;
// a reply's transfer list is handed over without copying. A request that throws is answered
// {ok: false, failure: {kind: 'module', ...}} unless it threw an object with its own failure;
// error (the text) is kept for callers that read it. Every request is answered: a fault outside
// any request (a promise rejected that nobody awaited, a request that could not be read) is told
// to the page as a notice {fault}, which fails what the worker still owes (worker_client.js).
export function serveRequests(ops) {
  let queue = Promise.resolve();
  self.onmessage = (e) => { queue = queue.then(() => handle(ops, e)).catch((err) => fault(err)); };
  self.onmessageerror = () => fault('a request could not be read');
  self.onunhandledrejection = (e) => {
    e.preventDefault();
    fault(e.reason);
  };
}

// Sends a notice without an id (progress) to the page.
export function notify(message) {
  self.postMessage(message);
}

function fault(err) {
  self.postMessage({ fault: thrownText(err) });
}

async function handle(ops, e) {
  // A message the browser could not read (an array it had no memory for) comes as null, its id
  // lost with it: what the worker owes then fails as a fault.
  if (!e.data || typeof e.data !== 'object') {
    fault('a request could not be read; the browser may have run out of memory');
    return;
  }
  const { id, op } = e.data;
  try {
    const reply = ops[op] ? await ops[op](e.data) : { ok: false, failure: failure('module', `no such request: ${op}`) };
    const transfer = reply.transfer || [];
    delete reply.transfer;
    self.postMessage({ id, ...reply }, transfer);
  } catch (err) {
    answerFailure(id, failureOf(err));
  }
}

function answerFailure(id, f) {
  try {
    self.postMessage({ id, ok: false, failure: f, error: f.message });
  } catch {
    // A failure that cannot be sent as it is goes as plain text.
    const plain = failure(String(f.kind), String(f.message));
    self.postMessage({ id, ok: false, failure: plain, error: plain.message });
  }
}
