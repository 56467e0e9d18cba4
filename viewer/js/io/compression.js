// Which compression a file is in, from its first bytes, and what the page says about it: gzip and
// bgzip (a run of gzip members) are opened; zstd, xz and bzip2 are refused with the command that
// undoes each; a gzip that is cut short or damaged is refused as such. Names without their
// compression extension, for the files the page saves.

// Each format's first bytes, and the command that decompresses a file of it.
export const COMPRESSIONS = [
  { format: 'gzip', magic: [0x1f, 0x8b], tool: 'gunzip', opened: true },
  { format: 'bzip2', magic: [0x42, 0x5a, 0x68], tool: 'bunzip2', opened: false },
  { format: 'xz', magic: [0xfd, 0x37, 0x7a, 0x58, 0x5a, 0x00], tool: 'unxz', opened: false },
  { format: 'zstd', magic: [0x28, 0xb5, 0x2f, 0xfd], tool: 'unzstd', opened: false },
];

// The entry of COMPRESSIONS whose magic bytes begin bytes (a Uint8Array), or null.
export function compressionOf(bytes) {
  return COMPRESSIONS.find(({ magic }) => magic.every((b, i) => bytes[i] === b)) || null;
}

// The failure ({kind, message}) for a file in a format the page does not open.
export function refusedCompression(entry, name) {
  return {
    kind: 'compressed',
    message: `the file is ${entry.format}-compressed, which the page does not open; decompress it first (${entry.tool} ${name || 'FILE'}) and open the result`,
  };
}

// The failure for a gzip file that ends early (how 'cut') or does not check out ('damaged'),
// detail saying where: the page reads nothing from it, rather than part of a genome.
export function brokenGzip(how, detail, name) {
  return {
    kind: 'broken_gzip',
    message: `the gzip file is ${how === 'cut' ? 'cut short' : 'damaged'} (${detail}), so nothing was read from it; download it again, or check it with gzip -t ${name || 'FILE'}`,
  };
}

// The length of the bgzip block that begins at bytes[at]: 0 when the member there does not say
// its length (plain gzip, or no gzip at all), -1 when bytes end before its header does.
export function bgzfBlockSize(bytes, at) {
  if (bytes.length - at < 12) return -1;
  if (bytes[at] !== 0x1f || bytes[at + 1] !== 0x8b || bytes[at + 2] !== 8 || !(bytes[at + 3] & 4)) return 0;
  const xlen = bytes[at + 10] | (bytes[at + 11] << 8);
  const end = at + 12 + xlen;
  if (bytes.length < end) return -1;
  for (let p = at + 12; p + 4 <= end;) {
    const len = bytes[p + 2] | (bytes[p + 3] << 8);
    if (bytes[p] === 66 && bytes[p + 1] === 67 && len === 2 && p + 6 <= end) return (bytes[p + 4] | (bytes[p + 5] << 8)) + 1;
    p += 4 + len;
  }
  return 0;
}

// The length of the gzip member header that begins bytes, or -1 when bytes end inside it.
export function gzipHeaderLength(bytes) {
  if (bytes.length < 10) return -1;
  const flags = bytes[3];
  let p = 10;
  if (flags & 4) {
    if (bytes.length < 12) return -1;
    p += 2 + (bytes[10] | (bytes[11] << 8));
  }
  for (const bit of [8, 16]) {  // the name, the comment: NUL-terminated
    if (!(flags & bit)) continue;
    while (p < bytes.length && bytes[p] !== 0) p++;
    p++;
  }
  if (flags & 2) p += 2;
  return p <= bytes.length ? p : -1;
}

// The empty block every bgzip file ends with: without it, the file was cut at a block's end.
export const BGZF_END = [0x1f, 0x8b, 0x08, 0x04, 0, 0, 0, 0, 0, 0xff, 0x06, 0, 0x42, 0x43, 0x02, 0,
  0x1b, 0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0];

// Whether tail (the last bytes of a file) is bgzip's end block.
export function endsBgzf(tail) {
  return tail.length >= BGZF_END.length && BGZF_END.every((b, i) => tail[tail.length - BGZF_END.length + i] === b);
}

// The compression extensions that the names of saved files drop.
const COMPRESSED_EXTENSION = /\.(gz|bgz|gzip)$/i;

// name without a final .gz, .bgz or .gzip: 'x.fa.gz' -> 'x.fa', the name the page's other rules
// (the saved files' stems) then apply to.
export function uncompressedName(name) {
  return (name || '').replace(COMPRESSED_EXTENSION, '');
}
