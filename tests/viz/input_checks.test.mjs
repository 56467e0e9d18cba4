// The page's first look at a file (input_checks.js) against both programs (node --test): on a
// table of FASTA files that differ in what stands before the first header and how lines are cut,
// the page accepts a file exactly when helixgen or velkor_host reads bases from it, and refuses it
// as compressed exactly when both do.
//   HELIXGEN_PATH     the native generator (default build/generator/helixgen)
//   VELKOR_HOST_PATH  the native host (default build/host/velkor_host)
// Exit status 77 (a skip) when either program is not built.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { classifyFile, programBases } from '../../viewer/js/io/input_checks.js';
import { ROOT } from './browser.mjs';
import { SPIRAL_HEADER } from './declared_formats.mjs';

const HELIXGEN_PATH = process.env.HELIXGEN_PATH || join(ROOT, 'build', 'generator', 'helixgen');
const VELKOR_HOST_PATH = process.env.VELKOR_HOST_PATH || join(ROOT, 'build', 'host', 'velkor_host');
for (const p of [HELIXGEN_PATH, VELKOR_HOST_PATH]) {
  if (!existsSync(p)) { console.log(`${p} is not built: skipped`); process.exit(77); }
}
const DIR = mkdtempSync(join(tmpdir(), 'input-checks-'));

// Bases each program read from the file (0 when it refused it), and whether it called it compressed.
function programs(path) {
  const gen = spawnSync(HELIXGEN_PATH, [path, '10', join(DIR, 'out.csv')], { encoding: 'latin1' });
  const m = /^Length: (\d+) bases$/m.exec(gen.stdout);
  const eng = spawnSync(VELKOR_HOST_PATH, [path], { encoding: 'latin1' });
  const e = /^genome_length: (\d+)$/m.exec(eng.stdout);
  return {
    helixgen: gen.status === 0 && m ? Number(m[1]) : 0,
    engine: eng.status === 0 && e ? Number(e[1]) : 0,
    compressed: /compressed/.test(gen.stderr) && /compressed/.test(eng.stderr),
  };
}

const seq = (n, letters = 'ACGT') => Array.from({ length: n }, (_, i) => letters[(i * 7 + (i >> 2)) % letters.length]).join('');
const b = (s) => Buffer.from(s, 'latin1');
const GENOME = `>chr test\n${seq(70)}\n${seq(33)}\n`;

// [name, bytes, what the page says: 'fasta', 'csv' or the failure's kind]
const CASES = [
  ['plain', b(GENOME), 'fasta'],
  ['a blank first line', b(`\n${GENOME}`), 'fasta'],
  ['blank lines with spaces and CR LF first', b(`  \r\n\t\r\n\r\n${GENOME.replace(/\n/g, '\r\n')}`), 'fasta'],
  ['a comment before the first header', b(`;made by a tool\n${GENOME}`), 'fasta'],
  ['a preamble with letters, which no program takes', b(`Sequence exported from a lab tool\nACGT ACGT\n${GENOME}`), 'fasta'],
  ['a byte-order mark', b(`\xef\xbb\xbf${GENOME}`), 'fasta'],
  ['a byte-order mark and a blank line', b(`\xef\xbb\xbf\n${GENOME}`), 'fasta'],
  ['a ";" line after the header, which is sequence', b('>x\n;acgt\n'), 'fasta'],
  ['a long sequence line whose second piece begins with ">"', b(`>x\n${seq(4095)}>${seq(10)}\n`), 'fasta'],
  ['lower case and other letters', b('>x\nacgtnryw\nACGTACGTACGTX\n'), 'fasta'],
  ['no header line, only letters', b(`${seq(200)}\n`), 'not_fasta'],
  ['a blank before ">"', b(` ${GENOME}`), 'not_fasta'],
  ['a header and digits only', b('>only a header\n12345 67890\n'), 'no_bases'],
  ['an over-long header whose rest holds letters', b(`>${'A'.repeat(5000)}\n123\n`), 'no_bases'],
  ['letters only after a NUL in their piece', b('>x\n\0ACGT\n'), 'no_bases'],
  ['bases before a NUL', b('>x\nAC\0GT\n'), 'fasta'],
  ['an empty file', b(''), 'empty'],
  ['a gzip file', gzipSync(b(GENOME)), 'compressed'],
  ['a bzip2 file', b(`BZh91AY&SY${GENOME}`), 'compressed'],
  ['an xz file', b(`\xfd7zXZ\0${GENOME}`), 'compressed'],
  ['a zstd file', b(`\x28\xb5\x2f\xfd${GENOME}`), 'compressed'],
  ['a zip archive without a header line', b('PK\x03\x04\x14\x00\x08\x00binary data 1234'), 'not_fasta'],
  ['a zip archive that stores the FASTA text', b(`PK\x03\x04\x0a\x00\0\0name.fa\n${GENOME}`), 'fasta'],
  ['a byte-order mark and sequence lines of several pieces', b(`\xef\xbb\xbf>x\n${seq(9000)}\n${seq(8190)}\n${seq(4095)}\n`), 'fasta'],
  ['a NUL early in a line of several pieces', b(`>x\n${seq(100)}\0${seq(5000)}\n${seq(7)}\n`), 'fasta'],
  ['a header line of exactly one piece, then a ">" piece', b(`>${'h'.repeat(4094)}>${seq(30)}\n${seq(12)}`), 'fasta'],
];

test('the page takes a FASTA file exactly when the programs read bases from it', async () => {
  for (const [name, bytes, want] of CASES) {
    const path = join(DIR, 'case.fasta');
    writeFileSync(path, bytes);
    const page = await classifyFile(new File([bytes], 'case.fasta'));
    const got = page.kind || page.failure.kind;
    const read = programs(path);
    const msg = `${name}: page ${JSON.stringify(page)}, programs ${JSON.stringify(read)}`;
    assert.equal(got, want, msg);
    assert.equal(got === 'fasta', read.helixgen > 0 || read.engine > 0, msg);
    assert.equal(got === 'compressed', read.compressed, msg);
  }
});

test('the page counts the bases helixgen reads, piece by piece', () => {
  for (const [name, bytes, want] of CASES) {
    if (want === 'compressed') continue;
    const path = join(DIR, 'count.fasta');
    writeFileSync(path, bytes);
    assert.equal(programBases(new Uint8Array(bytes)).bases, programs(path).helixgen, name);
  }
});

test('a protein FASTA, which both programs read, is refused by the page\'s own check', async () => {
  const protein = b('>sp|P69905|HBA_HUMAN\nMVLSPADKTNVKAAWGKVGAHAGEYGAEALERMFLSFPTTKTYFPHFDLSHGSAQVKGHGKKVADALTNAVAHVDDMPNALSAL\n');
  for (const [name, bytes] of [['plain', protein], ['after a comment', Buffer.concat([b(';uniprot\n'), protein])]]) {
    const page = await classifyFile(new File([bytes], 'p.fasta'));
    assert.equal(page.failure && page.failure.kind, 'protein', name);
    // Counted on the bases the programs take: the header's letters do not count.
    const dna = await classifyFile(new File([b(`>EFILPQ EFILPQ EFILPQ\n${seq(100)}\n`)], 'd.fasta'));
    assert.equal(dna.kind, 'fasta', name);
  }
});

test('CSV files are told from FASTA files', async () => {
  const cases = [
    ['spiral header', `${SPIRAL_HEADER}\n`, 'x.txt', 'csv'],
    ['a .csv name without bases', 'a,b,c\n1,2,3\n', 'x.csv', 'csv'],
    ['a .csv name holding a genome', GENOME, 'x.csv', 'fasta'],
  ];
  for (const [name, text, file, want] of cases) {
    const page = await classifyFile(new File([b(text)], file));
    assert.equal(page.kind || page.failure.kind, want, name);
  }
});
