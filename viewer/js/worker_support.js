// What both workers need around an emscripten module: its standard output and error caught line
// by line, a C string in the module's memory for the length of one call, and the page's requests
// answered one at a time.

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

// Answers the page's {id, op, ...} messages with ops[op], one at a time in the order they came;
// a reply's transfer list is handed over without copying.
export function serveRequests(ops) {
  let queue = Promise.resolve();
  self.onmessage = (e) => { queue = queue.then(() => handle(ops, e)); };
}

async function handle(ops, e) {
  const { id, op } = e.data;
  try {
    const reply = ops[op] ? await ops[op](e.data) : { error: `no such request: ${op}` };
    const transfer = reply.transfer || [];
    delete reply.transfer;
    self.postMessage({ id, ...reply }, transfer);
  } catch (err) {
    self.postMessage({ id, error: String(err && err.message || err) });
  }
}
