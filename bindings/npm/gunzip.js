// The package's gunzip for init: gzip and bgzip bytes in, plain bytes out; zstd, xz and bzip2 are
// refused naming the command that undoes each, and a gzip cut short or damaged is refused as such,
// never loaded in part. Self-contained, so that the package carries nothing of the page: in node
// zlib reads gzip members one after another (bgzip whole); in a browser DecompressionStream reads
// one member at a time, so bgzip's blocks, which say their own lengths, are handed to it one by one.

// Each format's first bytes, and the command that decompresses a file of it.
const FORMATS = [
  { format: 'gzip', magic: [0x1f, 0x8b], tool: 'gunzip' },
  { format: 'bzip2', magic: [0x42, 0x5a, 0x68], tool: 'bunzip2' },
  { format: 'xz', magic: [0xfd, 0x37, 0x7a, 0x58, 0x5a, 0x00], tool: 'unxz' },
  { format: 'zstd', magic: [0x28, 0xb5, 0x2f, 0xfd], tool: 'unzstd' },
];
// The empty block every bgzip file ends with: without it, the file was cut at a block's end.
const BGZF_END = [0x1f, 0x8b, 0x08, 0x04, 0, 0, 0, 0, 0, 0xff, 0x06, 0, 0x42, 0x43, 0x02, 0,
  0x1b, 0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0];

const refused = ({ format, tool }, name) => ({
  kind: 'compressed',
  message: `the genome is ${format}-compressed, which init does not open; decompress it first (${tool} ${name})`,
});
const broken = (how, detail, name) => ({
  kind: 'broken_gzip',
  message: `the gzip genome ${name} is ${how === 'cut' ? 'cut short' : 'damaged'} (${detail}), so nothing was loaded from it`,
});

// The length of the bgzip block at bytes[at] (0: the member there does not say it, -1: cut).
function bgzfBlockSize(bytes, at) {
  if (bytes.length - at < 12) return -1;
  if (bytes[at] !== 0x1f || bytes[at + 1] !== 0x8b || bytes[at + 2] !== 8 || !(bytes[at + 3] & 4)) return 0;
  const end = at + 12 + (bytes[at + 10] | (bytes[at + 11] << 8));
  if (bytes.length < end) return -1;
  for (let p = at + 12; p + 4 <= end;) {
    const len = bytes[p + 2] | (bytes[p + 3] << 8);
    if (bytes[p] === 66 && bytes[p + 1] === 67 && len === 2 && p + 6 <= end) return (bytes[p + 4] | (bytes[p + 5] << 8)) + 1;
    p += 4 + len;
  }
  return 0;
}

const endsBgzf = (v) => v.length >= BGZF_END.length && BGZF_END.every((b, i) => v[v.length - BGZF_END.length + i] === b);

async function inflateInNode(view) {
  const { gunzipSync } = await import('node:zlib');
  const out = gunzipSync(view);
  return new Uint8Array(out.buffer, out.byteOffset, out.length);
}

// One gzip member by the browser; rejects on damage or a cut.
async function inflateMember(member) {
  const stream = new Blob([member]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

async function inflateInBrowser(view, name) {
  if (bgzfBlockSize(view, 0) <= 0) return inflateMember(view);
  const parts = [];
  for (let at = 0; at < view.length;) {
    const size = bgzfBlockSize(view, at);
    if (size <= 0 || at + size > view.length) throw Object.assign(new Error('a block is cut short'), { code: 'Z_BUF_ERROR' });
    parts.push(await inflateMember(view.subarray(at, at + size)));
    at += size;
  }
  return new Uint8Array(await new Blob(parts).arrayBuffer());
}

// {bytes, compressed}: bytes itself (compressed null) when it names no compression, its
// decompressed bytes ('gzip') for gzip and bgzip; {failure: {kind, message}} for zstd, xz and
// bzip2, and for a gzip that is cut short or damaged. name is the genome's, for the messages.
export async function gunzipBytes(bytes, name = 'genome') {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const entry = FORMATS.find(({ magic }) => magic.every((b, i) => view[i] === b));
  if (!entry) return { bytes: view, compressed: null };
  if (entry.format !== 'gzip') return { failure: refused(entry, name) };
  if (bgzfBlockSize(view, 0) > 0 && !endsBgzf(view)) {
    return { failure: broken('cut', 'it is bgzip but lacks the empty block bgzip ends with', name) };
  }
  try {
    const out = typeof process === 'object' && process.versions && process.versions.node
      ? await inflateInNode(view) : await inflateInBrowser(view, name);
    return { bytes: out, compressed: entry.format };
  } catch (err) {
    const how = err && err.code === 'Z_BUF_ERROR' ? 'cut' : 'damaged';
    const detail = how === 'cut' ? 'it ends inside its compressed data' : `${(err && err.message) || err}`;
    return { failure: broken(how, detail, name) };
  }
}
