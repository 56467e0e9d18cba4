// The annotation readers load in the built site as the page loads its modules, with no bundler:
// on the page and in a module worker, each format decoded once (headless Chromium).
//   VIEWER_SITE  the built site (default build/viewer)
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join, resolve } from 'node:path';

import { startServer } from '../../viewer/serve.mjs';
import { ROOT, launchChromium } from './browser.mjs';
import { test } from './page_test.mjs';

const SITE = resolve(process.env.VIEWER_SITE || join(ROOT, 'build', 'viewer'));
let server;
let browser;
let base;

before(async () => {
  server = await startServer({ port: 0, root: SITE });
  base = `http://127.0.0.1:${server.address().port}`;
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  server?.close();
});

const kFiles = {
  'a.gff3': '##gff-version 3\nc1\ts\tCDS\t1\t3\t.\t+\t0\tID=x;gene=abc\n##FASTA\n>c1\nATGAAA\n',
  'a.bed': 'c1\t0\t3\tabc\t0\t-\n',
  'a.gb': 'LOCUS       c1   6 bp    DNA     linear   BCT 01-JAN-2000\nFEATURES             Location/Qualifiers\n' +
    '     CDS             complement(join(1..2,3..3))\n                     /gene="abc"\nORIGIN\n        1 atgaaa\n//\n',
};

// What each file gives: [format, seqid, parts, strand, gene, sequences].
const kExpected = {
  'a.gff3': ['gff3', 'c1', [[0, 3]], 1, 'abc', 1],
  'a.bed': ['bed', 'c1', [[0, 3]], -1, 'abc', 0],
  'a.gb': ['genbank', 'c1', [[0, 2], [2, 3]], -1, 'abc', 1],
};

// Runs in the browser: decodes each file and gives what kExpected lists. A module worker made from
// a blob has no address of the site's own, so the site's is given.
const decodeAll = (site) => `
  const module = await import('${site}/js/io/annotations/open_annotation.js');
  const out = {};
  for (const [name, text] of Object.entries(FILES)) {
    const r = module.parseAnnotation(name, text);
    const f = r.features[0];
    out[name] = [r.format, f.seqid, f.parts, f.strand, f.gene, r.sequences.length];
  }`;

test('on the page', async () => {
  const page = await browser.newPage();
  await page.goto(`${base}/style.css`);
  const got = await page.evaluate(`(async () => { const FILES = ${JSON.stringify(kFiles)}; ${decodeAll(base)} return out; })()`);
  assert.deepEqual(got, kExpected);
  await page.close();
});

test('in a module worker', async () => {
  const page = await browser.newPage();
  await page.goto(`${base}/style.css`);
  const got = await page.evaluate(`new Promise((resolve, reject) => {
    const source = ${JSON.stringify(`const FILES = ${JSON.stringify(kFiles)}; ${decodeAll(base)} postMessage(out);`)};
    const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })), { type: 'module' });
    worker.onmessage = (e) => resolve(e.data);
    worker.onerror = (e) => reject(new Error(e.message || 'the worker failed'));
  })`);
  assert.deepEqual(got, kExpected);
  await page.close();
});
