// Annotations on the page (headless Chromium), on real files from Debian's example packages
// (fetched and unpacked, never installed, by tests/fetch_debian_examples.sh): the Prokka GFF3
// that carries its 226 contigs, gzip-compressed as the package ships it; the Y. pestis plasmid
// NC_005816 as GenBank and as FASTA; Prokka's GFF3 without sequence; a malformed GenBank file.
// What the page counts (records, features per class, the legend) is held to counts taken from the
// raw lines; a gene found by name is gone to and its span highlighted on both tabs; the genome is
// indexed once for the records' list and the matching; an annotation whose name says nothing is
// known by its first lines, plain, gzip or bgzip (Debian's bgzip, from tabix), and the genome
// shown keeps its records' list without indexing it again.
//   VIEWER_SITE  the built site (default build/viewer)
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { gunzipSync, gzipSync } from 'node:zlib';
import { join, resolve } from 'node:path';

import { ROOT, openTestPage } from './browser.mjs';
import { test } from './page_test.mjs';

const SITE = resolve(process.env.VIEWER_SITE || join(ROOT, 'build', 'viewer'));
const OUT = process.env.VIZ_OUT || join(ROOT, 'build', 'viz');
const PACKAGES = ['any2fasta-examples', 'python-biopython-doc'];
let dir = '';
let skip = false;
let viewer, page;

const any2fasta = (name) => join(dir, 'any2fasta-examples', 'usr/share/doc/any2fasta/examples', name);
const biopython = (name) => join(dir, 'python-biopython-doc', 'usr/share/doc/python-biopython-doc/Tests/GenBank', name);
const text = (path) => (path.endsWith('.gz') ? gunzipSync(readFileSync(path)) : readFileSync(path)).toString('latin1');
// grep -c: the lines that match.
const grepCount = (body, re) => body.split('\n').filter((l) => re.test(l)).length;

before(async () => {
  dir = process.env.ANNOTATION_EXAMPLES || join(OUT, 'debian_examples');
  const r = spawnSync('bash', [join(ROOT, 'tests', 'fetch_debian_examples.sh'), dir, ...PACKAGES], { encoding: 'utf8' });
  if (r.status === 77) { skip = r.stdout.trim(); return; }
  assert.equal(r.status, 0, `fetching the example packages failed:\n${r.stdout}${r.stderr}`);
  viewer = await openTestPage(SITE);
  ({ page } = viewer);
});
after(async () => { if (viewer) await viewer.close(); });

const summary = () => page.evaluate(() => window.viewerState.annotation);
const status = () => page.evaluate(() => document.getElementById('status').textContent);

async function waitShown() {
  await page.waitForFunction(() => !window.viewerState.loading && (window.viewerState.ready || window.viewerState.error),
    null, { timeout: 180000 });
  assert.equal(await page.evaluate(() => window.viewerState.error), null);
  await page.waitForFunction(() => window.viewerState.pickReady, null, { timeout: 180000 });
}

async function chooseTab(tab) {
  await page.evaluate((t) => { document.getElementById(`tab-${t}`).checked = true; }, tab);
  await page.evaluate((t) => document.getElementById(`tab-${t}`).dispatchEvent(new Event('change')), tab);
}

// Opens an annotation through its control; resolves once the page has matched it or refused it
// (the summary of a later opening than before's).
async function openAnnotation(path, before) {
  await page.setInputFiles('#annotation-file', path);
  await page.waitForFunction((b) => {
    const a = window.viewerState.annotation;
    return a && a.serial > b && (a.error || a.pending || (!window.viewerState.loading && a.records > 0));
  }, before ? before.serial : 0, { timeout: 180000 });
  return summary();
}

test('Prokka GFF3.gz with its contigs: records and features per class as grep counts them, a gene found and its span marked', async (t) => {
  if (skip) return t.skip(skip);
  await chooseTab('spiral');
  const path = any2fasta('test.gff.gz');
  const raw = text(path);
  const body = raw.slice(0, raw.indexOf('##FASTA'));
  const passes = await page.evaluate(() => window.viewerTest.indexPasses());
  const a = await openAnnotation(path, null);
  await waitShown();
  await page.waitForFunction(() => window.viewerState.annotation && window.viewerState.annotation.records > 0);
  const got = await summary();
  // The genome it carries is indexed once: the records' list and the matching share the pass.
  await page.waitForFunction(() => window.viewerTest.records() !== null);
  assert.equal(await page.evaluate(() => window.viewerTest.indexPasses()) - passes, 1);
  assert.equal(got.records, grepCount(raw, /^>/));
  assert.deepEqual(got.byClass, { CDS: grepCount(body, /^\S+\t\S+\tCDS\t/), tRNA: grepCount(body, /^\S+\t\S+\ttRNA\t/),
    rRNA: grepCount(body, /^\S+\t\S+\trRNA\t/), ncRNA: grepCount(body, /^\S+\t\S+\ttmRNA\t/), repeat: 0, other: 0 });
  assert.deepEqual([got.unknown, got.pastEnd], [0, 0]);
  assert.ok(a.parseMs >= 0);
  // The spiral takes the feature types as the annotation opens, and the legend lists the counts.
  assert.equal(await page.$eval('#colour-by', (e) => e.value), 'feature-type');
  const legend = await page.evaluate(() => window.viewerTest.legend());
  const rows = Object.fromEntries(legend.filter((l) => l.label).map((l) => [l.label, l.count]));
  for (const [k, n] of Object.entries(got.byClass)) assert.equal(rows[k], n, k);
  await page.screenshot({ path: join(OUT, 'annotations_page.png') });
  // BAC_00001's dmlR_1 lies at 326..1240 on the first contig: 915 bases, a point each on both strands.
  const found = await page.evaluate(() => window.viewerTest.suggest('dmlR_1'));
  assert.equal(found.found[0].text, 'dmlR_1');
  assert.deepEqual([found.found[0].start, found.found[0].end, found.found[0].record], [325, 1240, 0]);
  assert.ok(found.ms < 50, `suggestions took ${found.ms} ms`);
  assert.equal(await page.evaluate(() => window.viewerTest.goToFirst('dmlR_1')), 2 * 915);
  assert.equal(await page.evaluate(() => window.viewerTest.highlighted()), 2 * 915);
  assert.deepEqual(await page.evaluate(() => window.viewerTest.pinned()), { set: 0, index: 325 });
  const readout = await page.evaluate(() => window.viewerTest.readout());
  assert.match(readout, /feature {4}CDS dmlR_1/);
  assert.match(readout, /locus_tag {2}BAC_00001/);
  assert.match(readout, /product {4}HTH-type transcriptional regulator DmlR/);
  assert.match(readout, /span {7}BAC_00001:326\.\.1,240 \(−\)/);
  // The table's filter looks in the type, the names, the product and the record: the feature lines
  // whose fields hold 'trna', in any case.
  const fields = (l) => { const c = l.split('\t'); return [c[0], c[2], ...['gene', 'locus_tag', 'product'].map((k) => (new RegExp(`(^|;)${k}=([^;]*)`).exec(c[8]) || [])[2] || '')].join('\t'); };
  const tRnaLines = body.split('\n').filter((l) => l.split('\t').length === 9 && /trna/i.test(fields(l))).length;
  assert.equal(await page.evaluate(() => window.viewerTest.tableCount('tRNA')), tRnaLines);
  // Opened again, its sequence is the genome shown already: the spiral is not made anew.
  const spiral = await page.evaluate(() => window.viewerState.spiral.replyMs + window.viewerState.spiral.generateMs);
  await openAnnotation(path, got);
  assert.equal(await page.evaluate(() => window.viewerState.spiral.replyMs + window.viewerState.spiral.generateMs), spiral);
  assert.match(await status(), /test\.gff\.gz: 4,701 features on 226 records/);
});

test('a malformed GenBank file is refused with its line, and the annotation shown stays', async (t) => {
  if (skip) return t.skip(skip);
  const before = await summary();
  const a = await openAnnotation(biopython('negative_location.gb.gz'), before);
  assert.equal(a.error, "negative_location.gb: line 15: feature CDS: not a location: 'complement(-2..492)'");
  assert.match(await status(), /negative_location\.gb: line 15: feature CDS: not a location/);
  assert.equal(a.features, before.features);
  assert.deepEqual(a.byClass, before.byClass);
});

test('NC_005816 GenBank: its ORIGIN is the genome; the engine tab goes to a gene and marks its span', async (t) => {
  if (skip) return t.skip(skip);
  await chooseTab('engine');
  const path = biopython('NC_005816.gb.gz');
  const raw = text(path);
  const before = await summary();
  await openAnnotation(path, before);
  await waitShown();
  await page.waitForFunction(() => window.viewerState.annotation.name === 'NC_005816.gb.gz' && window.viewerState.annotation.records === 1);
  const got = await summary();
  assert.equal(got.byClass.CDS, grepCount(raw, /^ {5}CDS {13}/));
  assert.equal(got.byClass.repeat, grepCount(raw, /^ {5}repeat_region /));
  // pla, the plasminogen activator: YP_pPCP07 at 6,005..6,943.
  const found = await page.evaluate(() => window.viewerTest.suggest('pla'));
  assert.equal(found.found[0].text, 'pla');
  const { start, end } = found.found[0];
  // A frame holds the points per frame of each strand; the span's first ones are marked.
  const perFrame = await page.evaluate(() => window.viewerState.perStrand[0]);
  const marked = await page.evaluate(() => window.viewerTest.goToFirst('pla'));
  assert.equal(marked, 2 * Math.min(end - start, perFrame));
  assert.equal(await page.evaluate(() => window.viewerState.drawnStart), start);
  // The frame's first vertex, marked, is pla's first base.
  await page.waitForFunction(() => window.viewerTest.readout() !== '');
  assert.match(await page.evaluate(() => window.viewerTest.readout()), /feature {4}CDS pla\n/);
});

test('an annotation without sequence asks for the genome; features on other sequences are counted in the status', async (t) => {
  if (skip) return t.skip(skip);
  // A fresh page holds no genome.
  await page.reload();
  await page.waitForFunction(() => window.viewerState && window.viewerTest);
  const gff = any2fasta('test.noseq.gff');
  const a = await openAnnotation(gff, null);
  assert.equal(a.pending, true);
  assert.match(await status(), /open the genome \(FASTA\) they annotate/);
  const lines = grepCount(text(gff), /^[^#]\S*\t/);
  mkdirSync(join(OUT, 'annotations_page'), { recursive: true });
  const fasta = join(OUT, 'annotations_page', 'NC_005816.fna');
  writeFileSync(fasta, text(biopython('NC_005816.fna.gz')));
  await page.setInputFiles('#fasta-file', fasta);
  await waitShown();
  await page.waitForFunction(() => window.viewerState.annotation && !window.viewerState.annotation.pending);
  const got = await summary();
  assert.deepEqual([got.features, got.unknown], [0, lines]);
  assert.match(await status(), new RegExp(`test\\.noseq\\.gff: ${lines} features name sequences not in this genome: BAC_00001`));
  // The same file dropped under a name that says nothing is known by its first lines (a gzip's
  // and a bgzip's once decompressed), and the genome stays shown.
  const drops = [
    { name: 'unnamed', drop: () => page.evaluate((t) => window.loadText(t, 'unnamed'), text(gff)) },
    { name: 'genes.gz', bytes: gzipSync(readFileSync(gff)) },
    { name: 'download.bgz', bytes: execFileSync('bgzip', ['-c'], { input: readFileSync(gff) }) },
  ];
  await page.waitForFunction(() => window.viewerTest.records() !== null);
  const listed = await page.evaluate(() => window.viewerTest.records());
  const passes = await page.evaluate(() => window.viewerTest.indexPasses());
  for (const { name, drop, bytes } of drops) {
    const serial = (await summary()).serial;
    if (drop) {
      await drop();
    } else {
      const path = join(OUT, 'annotations_page', name);
      writeFileSync(path, bytes);
      await page.setInputFiles('#fasta-file', path);
    }
    await page.waitForFunction((s) => window.viewerState.annotation.serial > s && window.viewerState.ready, serial);
    const dropped = await summary();
    assert.deepEqual([dropped.name, dropped.error, dropped.unknown], [name, null, lines], name);
    assert.equal(await page.evaluate(() => window.viewerState.name), 'NC_005816.fna', name);
    // The genome's records stay listed, from the index made when it opened.
    assert.deepEqual(await page.evaluate(() => window.viewerTest.records()), listed, name);
  }
  assert.equal(await page.evaluate(() => window.viewerTest.indexPasses()), passes);
});
