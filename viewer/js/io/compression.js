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

// The failure for a gzip file whose data ends early (cut) or does not check out (damaged): the
// page reads nothing from it, rather than part of a genome.
export function brokenGzip(how, detail, name) {
  const what = how === 'cut'
    ? 'is cut short: it ends inside its compressed data'
    : 'is damaged: its compressed data does not check out';
  return {
    kind: 'broken_gzip',
    message: `the gzip file ${what} (${detail}), so nothing was read from it; download it again, or check it with gzip -t ${name || 'FILE'}`,
  };
}

// The compression extensions that the names of saved files drop.
const COMPRESSED_EXTENSION = /\.(gz|bgz|gzip)$/i;

// name without a final .gz, .bgz or .gzip: 'x.fa.gz' -> 'x.fa', the name the page's other rules
// (the saved files' stems) then apply to.
export function uncompressedName(name) {
  return (name || '').replace(COMPRESSED_EXTENSION, '');
}
