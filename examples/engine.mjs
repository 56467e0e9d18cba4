// The engine from JavaScript (node), through the npm package velkor-wasm: load a genome, draw its
// first frame, print its first vertex. A page passes a File or a Blob to init instead.
//
//   node engine.mjs ../data/lambda_phage.fasta     (in a folder where velkor-wasm is installed)
import { readFile } from 'node:fs/promises';
import { createEngine, readVertex } from 'velkor-wasm';

const path = process.argv[2];
if (!path) {
  console.error('usage: node engine.mjs FASTA');
  process.exit(1);
}
const engine = await createEngine();
await engine.init(await readFile(path));                  // also an ArrayBuffer, a File or a Blob
const { count, strand1 } = engine.frame(0);               // strand1, strand2: Float32Arrays of 48-byte records
console.log(count, engine.genomeLength, readVertex(strand1, 0));
engine.close();
