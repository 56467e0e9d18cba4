// The page's records, in headless Chromium (node --test): after a load the records are listed
// (counted as grep -c '^>' counts them) and filtered; a record chosen is shown alone exactly as
// the programs show a file holding only that record (cut out here by awk, not by the page's
// code): the engine's report and frames are velkor_host's on it and Save CSV is helixgen's, byte
// for byte. On a two-chromosome genome (V. cholerae O395, gzip as the example package ships it)
// and the 226 contigs of a Prokka assembly (its GFF3's ##FASTA part). Go to base takes
// record:position; the read-out names the record and position with the base index; the whole
// spiral marks each record's start.
//   VIEWER_SITE, VELKOR_HOST_PATH, HELIXGEN_PATH, VIZ_OUT  as wasm_viewer.e2e.mjs reads them
//   HELIX_EXAMPLE_GENOMES  the example_genomes fixture's genomes (NAME.fasta.gz)
import { before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import { ROOT, loadSettled, openTestPage } from './browser.mjs';
import { hostEngine, hostFrame, pageFrameDifferences, summary } from './host_frames.mjs';
import { test } from './page_test.mjs';

const SITE = resolve(process.env.VIEWER_SITE || join(ROOT, 'build', 'viewer'));
// The record's layout as the site serves it, made by CMake from the record's declaration.
const layout = await import(pathToFileURL(join(SITE, 'velkor-wasm', 'vertex_layout.js')));
const VELKOR_HOST_PATH = process.env.VELKOR_HOST_PATH || join(ROOT, 'build', 'host', 'velkor_host');
const HELIXGEN_PATH = process.env.HELIXGEN_PATH || join(ROOT, 'build', 'generator', 'helixgen');
const GENOMES = process.env.HELIX_EXAMPLE_GENOMES || join(ROOT, 'build', 'example_genomes', 'genomes');
const OUT = mkdtempSync(join(process.env.VIZ_OUT ? resolve(process.env.VIZ_OUT) : tmpdir(), 'records-page-'));
const COUNT = 20000;  // helixgen's points per strand for Save CSV

const sh = (script, ...args) => execFileSync('sh', ['-c', script, 'sh', ...args], { cwd: OUT, encoding: 'latin1', maxBuffer: 1 << 30 });

// The Prokka assembly's contigs, from any2fasta-examples (fetched, never installed).
const EXAMPLES = join(process.env.VIZ_OUT ? resolve(process.env.VIZ_OUT) : join(ROOT, 'build'), 'debian_examples');
const fetched = spawnSync('bash', [join(ROOT, 'tests', 'fetch_debian_examples.sh'), EXAMPLES, 'any2fasta-examples'], { encoding: 'utf8' });
const skip = fetched.status === 77 ? fetched.stdout.trim() : false;
assert.ok(skip || fetched.status === 0, `fetching any2fasta-examples failed: ${fetched.stdout}${fetched.stderr}`);
const CONTIGS = join(OUT, 'prokka_contigs.fasta');
if (!skip) {
  sh('zcat "$1" | sed -n \'/^##FASTA/,$p\' | tail -n +2 > "$2"',
    join(EXAMPLES, 'any2fasta-examples/usr/share/doc/any2fasta/examples/test.gff.gz'), CONTIGS);
}
const VCHOLERAE = join(GENOMES, 'vcholerae_o395.fasta.gz');

// Record k (0-based) of a FASTA file (gzip or plain) as a file of its own, by awk.
function extracted(path, k) {
  const out = join(OUT, `record_${k}_${path.split('/').pop()}.fasta`);
  sh('(zcat -f "$1") | awk -v want="$2" \'/^>/ { n++ } n == want\' > "$3"', path, String(k + 1), out);
  return out;
}

const headerNames = (path) => sh('zcat -f "$1" | grep "^>" | cut -c2- | awk \'{ print $1 }\'', path).split('\n').filter((l) => l);

let page, pageErrors, closePage;

before(async () => {
  assert.ok(existsSync(join(SITE, 'velkor-wasm', 'velkor.wasm')), `no built site in ${SITE}`);
  ({ page, pageErrors, close: closePage } = await openTestPage(SITE, { consoleErrors: true }));
});

after(async () => { if (closePage) await closePage(); });

async function settled() {
  const state = await loadSettled(page);
  assert.equal(state.error, null, `load failed: ${state.error}`);
  return state;
}

// The engine's tab shows what is chosen; then helixgen's COUNT points of it, on the spiral's tab.
async function spiralOfShown() {
  await page.$eval('#spiral-count', (el, n) => { el.value = n; }, String(COUNT));
  await page.check('#tab-spiral');
  return settled();
}

async function engineMatches(fasta) {
  const native = hostEngine(VELKOR_HOST_PATH, OUT, fasta);
  const engine = await page.evaluate(() => window.viewerState.engine);
  assert.equal(engine.report, native.report);
  assert.deepEqual(engine.getters, native.getters);
  const n = native.getters.points_per_frame, length = native.getters.genome_length;
  for (const start of [0, Math.floor(length / 2), length - Math.floor(n / 3)]) {
    const diffs = await pageFrameDifferences(page, start, n, hostFrame(VELKOR_HOST_PATH, OUT, fasta, start), layout);
    assert.equal(diffs.length, 0, `start ${start}: ${summary(diffs)}`);
  }
}

async function saveCsvMatches(fasta, wantName) {
  const nativeCsv = join(OUT, 'native.csv');
  execFileSync(HELIXGEN_PATH, [fasta, String(COUNT), nativeCsv], { cwd: OUT, stdio: 'ignore' });
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-csv')]);
  assert.equal(download.suggestedFilename(), wantName);
  const saved = join(OUT, 'page.csv');
  await download.saveAs(saved);
  assert.ok(readFileSync(saved).equals(readFileSync(nativeCsv)), 'Save CSV differs from helixgen\'s on the record alone');
}

const cases = [
  ['a two-chromosome genome, gzip (V. cholerae O395)', () => VCHOLERAE, 'vcholerae_o395', 1, 'CP001236'],
  ['the 226 contigs of a Prokka assembly', () => CONTIGS, 'prokka_contigs', 150, 'contig_1'],
];
for (const [label, pathOf, stem, k, filterText] of cases) {
  describe(label, { skip: label.includes('Prokka') && skip }, () => {
    let names;
    before(async () => {
      names = headerNames(pathOf());
      await page.check('#tab-engine');
      await page.setInputFiles('#fasta-file', pathOf());
      await settled();
      await page.waitForFunction(() => window.viewerTest.records());  // indexed beside the tab's run
      await page.$eval('#records-panel', (d) => { d.open = true; });  // folded until asked for
    });

    test('the records are listed as grep counts them, and filtered by name', async () => {
      const listed = await page.evaluate(() => window.viewerTest.records());
      assert.deepEqual(listed.records.map((r) => r.name), names);
      assert.equal(listed.chosen, null);
      assert.equal(await page.locator('#records-list li[data-record]').count(), Math.min(names.length, 300));
      await page.fill('#records-filter', filterText);
      const want = names.filter((n) => n.toLowerCase().includes(filterText.toLowerCase()));
      assert.equal(await page.locator('#records-list li[data-record]').count(), Math.min(want.length, 300));
      await page.fill('#records-filter', '');
    });

    test(`record ${k + 1} chosen alone: the engine's report and frames are velkor_host's on it, Save CSV helixgen's`, async () => {
      const alone = extracted(pathOf(), k);
      await page.fill('#records-filter', names[k]);
      await page.click(`#records-list li[data-record="${k}"]`);
      // The record is indexed before its load begins: until then the page still shows the whole
      // file as loaded, and settled() would pass at once.
      await page.waitForFunction(() => {
        const listed = window.viewerTest.records();
        return listed && listed.records.length === 1;
      }, null, { timeout: 240000 });
      await settled();
      assert.equal((await page.evaluate(() => window.viewerTest.records())).records.length, 1);
      await engineMatches(alone);
      await spiralOfShown();
      const safe = names[k].replace(/[\\/:*?"<>|\s]/g, '_');
      await saveCsvMatches(alone, `${stem}.${safe}.spiral.csv`);
      await page.check('#tab-engine');
      await settled();
      await page.click('#records-whole');
      await settled();
      assert.equal((await page.evaluate(() => window.viewerTest.records())).records.length, names.length);
    });

    test('Go to base takes record:position; the read-out names the record, the position and the base index', async () => {
      const listed = await page.evaluate(() => window.viewerTest.records());
      const before = listed.records.slice(0, k).reduce((a, r) => a + r.length, 0);
      const at = Math.min(1000, listed.records[k].length);
      await page.fill('#goto-position', `${names[k]}:${at.toLocaleString('en-US')}`);
      await page.click('#goto-run');
      await page.waitForFunction(() => window.viewerTest.pinned());
      const text = await page.evaluate(() => window.viewerTest.readout());
      const where = `${names[k]}:${at.toLocaleString('en-US')} (base index ${(before + at - 1).toLocaleString('en-US')})`;
      assert.ok(text.includes(`record     ${where}`), text);
      await page.fill('#goto-position', 'no_such_record:5');
      await page.click('#goto-run');
      assert.match(await page.textContent('#status-note'), /no record is named 'no_such_record'/);
    });
  });
}

test('the whole spiral marks each record\'s start', async () => {
  const path = join(OUT, 'three.fasta');
  const seq = (n, s) => Array.from({ length: n }, (_, i) => 'ACGT'[(i * s + (i >> 3)) % 4]).join('');
  writeFileSync(path, `>one\n${seq(700, 1)}\n>two\n${seq(500, 3)}\n>three\n${seq(300, 5)}\n`);
  await page.check('#tab-spiral');
  await page.setInputFiles('#fasta-file', path);
  await settled();
  await page.waitForFunction(() => window.viewerTest.mark('record-start-2'));
  const marks = await page.evaluate(() => [0, 1, 2, 3].map((i) => window.viewerTest.mark(`record-start-${i}`)));
  assert.deepEqual(marks.map(Boolean), [true, true, true, false]);
  assert.deepEqual(pageErrors, []);
});
