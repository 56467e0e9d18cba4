// Loading a CSV file in workers, with its progress reported as (bytesDone, bytesTotal). A big
// file is cut at line ends into runs that several workers read at once; their strands are joined
// in file order.
import { workerClient } from './worker_client.js';
import { headerKind, MAX_LINE } from '../io/csv.js';
import { failureOf } from '../io/failures.js';

const PART_BYTES = 48 << 20;  // below this size per worker, one worker reads the file alone

let clients = [];

function stopAll() {
  for (const c of clients) c.terminate();
  clients = [];
}

function worker(onProgress) {
  const c = workerClient(new URL('./csv_worker.js', import.meta.url), (m) => { if (m.progress) onProgress(m.done); });
  clients.push(c);
  return c;
}

// Resolves with csv.js's result; rejects with an Error whose message is the reader's ("line N:
// ...") and whose failure is {kind: 'csv' (or 'read'), message}. A newer call supersedes an older
// one, whose workers are stopped.
export async function readCsv(file, progress = () => {}) {
  stopAll();
  const mine = clients;
  try {
    const parts = await cutPoints(file);
    if (clients !== mine) return new Promise(() => {});  // superseded
    if (!parts) {
      const reply = await worker((done) => progress(done, file.size)).request({ op: 'read', file });
      return reply.data;
    }
    return await readParts(file, parts, progress);
  } finally {
    if (clients === mine) stopAll();
  }
}

// {kind, starts: byte offsets of the runs, the first just past the header} or null when one
// worker should read the whole file (small, or its header is not one of ours).
async function cutPoints(file) {
  const workers = Math.min(navigator.hardwareConcurrency || 2, 8, Math.floor(file.size / PART_BYTES));
  if (workers < 2) return null;
  const head = new Uint8Array(await file.slice(0, MAX_LINE + 4).arrayBuffer());
  let start = head[0] === 0xef && head[1] === 0xbb && head[2] === 0xbf ? 3 : 0;
  const nl = head.indexOf(10, start);
  if (nl < 0) return null;
  const line = head.subarray(start, head[nl - 1] === 13 ? nl - 1 : nl);
  const kind = headerKind(line);
  if (!kind) return null;
  const starts = [nl + 1];
  for (let k = 1; k < workers; k++) {
    const at = Math.floor((k * file.size) / workers);
    if (at <= starts[starts.length - 1]) continue;
    // The first line that starts at or after `at`.
    const probe = new Uint8Array(await file.slice(at - 1, at - 1 + MAX_LINE + 2).arrayBuffer());
    const i = probe.indexOf(10);
    if (i < 0) return null;  // a line too long: one reader reports it
    const s = at + i;
    if (s > starts[starts.length - 1] && s < file.size) starts.push(s);
  }
  // Each run's reader finds its columns by the header's names.
  return { kind, header: new TextDecoder('latin1').decode(line), starts };
}

async function readParts(file, { kind, header, starts }, progress) {
  const done = new Array(starts.length).fill(0);
  const ends = [...starts.slice(1), file.size];
  const replies = await Promise.allSettled(starts.map((s, k) =>
    worker((d) => { done[k] = d; progress(done.reduce((a, b) => a + b, starts[0]), file.size); })
      .request({ op: 'read', file: file.slice(s, ends[k]), header })));
  // The first run that failed names the line: lines of the runs before it, plus the header.
  let before = 1;
  for (const r of replies) {
    if (r.status === 'rejected') {
      const f = failureOf(r.reason, 'read');
      if (!(f.line > 0)) throw r.reason;
      throw csvFailure(before + f.line, f.detail);
    }
    before += r.value.data.lines;
  }
  return join(kind, replies.map((r) => r.value.data));
}

// One result from the runs' results, strand by strand, in file order.
function join(kind, parts) {
  const frames = new Set();
  for (const p of parts) for (const f of p.frameNumbers) frames.add(f);
  const strands = [0, 1].map((k) => {
    const pieces = parts.map((p) => p.strands[k]);
    const count = pieces.reduce((a, s) => a + s.count, 0);
    const out = { count };
    for (const field of Object.keys(pieces[0])) {
      if (field === 'count') continue;
      const Type = pieces[0][field].constructor;
      const a = new Type(pieces.reduce((n, s) => n + s[field].length, 0));
      let off = 0;
      for (const s of pieces) { a.set(s[field], off); off += s[field].length; }
      out[field] = a;
    }
    return out;
  });
  const [a, b] = strands;
  if (kind === 'spiral' && a.count !== b.count) {
    throw csvFailure(0, `strand 1 has ${a.count} points, strand 2 has ${b.count}`);
  }
  return { kind, lines: a.count + b.count, frames: frames.size, strands };
}

// The Error of a refused line (0: the whole file) as the reader words it.
function csvFailure(line, detail) {
  const message = line > 0 ? `line ${line}: ${detail}` : detail;
  return Object.assign(new Error(message), { failure: { kind: 'csv', message, line, detail } });
}
