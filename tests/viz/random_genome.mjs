// A FASTA genome of size bytes for tests and benchmarks: the header, then bases from xorshift32,
// 80 a line, about as compressible as a real genome (gzip keeps ~29%). The same bytes every time.
export function randomGenome(size, header) {
  const b = Buffer.alloc(size);
  const head = `>${header}\n`;
  b.write(head);
  let s = 2463534242, col = 0;
  for (let p = head.length; p < size;) {
    if (col === 80) { b[p++] = 10; col = 0; continue; }
    s ^= s << 13; s >>>= 0; s ^= s >>> 17; s ^= s << 5; s >>>= 0;
    b[p++] = 'ACGT'.charCodeAt(s & 3);
    col++;
  }
  return b;
}
