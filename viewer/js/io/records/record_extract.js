// One record of a FASTA file as a FASTA file of its own: its header line and sequence lines,
// byte for byte as the file holds them. The programs read those bytes as a file holding only
// that record; the one difference a byte-order mark at the file's start could make (it shortens
// the first header the programs keep by three characters) concerns headers of over 4091
// characters.

// A Blob of the record's bytes, sliced from the file or Blob (no copy).
export function recordBlob(file, record) {
  return file.slice(record.byteStart, record.byteEnd);
}

// The record's bytes inside the file's bytes (a view, no copy).
export function recordBytes(bytes, record) {
  return bytes.subarray(record.byteStart, record.byteEnd);
}

// A file name for the record alone: the file's name without its compression and FASTA
// extensions, then the record's name with the characters a file name cannot hold replaced:
// 'genome.fa.gz' and 'chr1' give 'genome.chr1.fasta'.
export function recordFileName(fileName, record) {
  const stem = (fileName || 'genome').replace(/(\.(gz|bgz))?$/i, '').replace(/\.[^./\\]*$/, '') || 'genome';
  const name = (record.name || 'record').replace(/[\\/:*?"<>|\s]/g, '_');
  return `${stem}.${name}.fasta`;
}
