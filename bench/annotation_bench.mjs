// Annotations on the page in headless Chromium (software WebGL), run through
// run_annotation_bench.sh, every picture timed to pixels (page_timing.mjs):
// - the Prokka GFF3 (4,701 features on 226 contigs), opened beside its genome already shown, until
//   the spiral shows the feature types;
// - the RefSeq GenBank of 75 records beside its genome shown (its sequences as FASTA), and opened
//   alone, until its spiral (made from the sequence it carries) shows the feature types;
// - suggestions as one types a gene's name, until they are in the page;
// - a drag of the coloured 4.9 M-point spiral to its new picture.
import {
  median, secs, openBench, closeBench, freshPage, loaded, middle, shot, differ, untilShown, SHOWN, waitComplete,
  interaction,
} from './page_timing.mjs';

const { PROKKA_GFF, PROKKA_FASTA, GENBANK, GENBANK_FASTA, VIEWER_SITE } = process.env;
const RUNS = Number(process.env.RUNS || 3);
await openBench(VIEWER_SITE);
const rows = [];
const runsOf = (times) => `${secs(median(times))} (runs: ${times.map((t) => (t / 1000).toFixed(2)).join(', ')})`;

const annotationShown = (page) => page.waitForFunction(() => {
  const a = window.viewerState.annotation;
  return a && !a.pending && a.records > 0 && !window.viewerState.loading;
}, null, { timeout: 300000 });

// From handing the annotation to the page until the screenshot differs from the one before.
async function untilColoured(page, path) {
  const clip = await middle(page);
  const before = await shot(page, clip);
  const t0 = performance.now();
  await page.setInputFiles('#annotation-file', path);
  const ms = await untilShown(page, clip, t0, (img) => differ(img, before) > SHOWN);
  await annotationShown(page);
  return ms;
}

// An annotation opened beside its genome, on the spiral's tab, RUNS times: the times and the last
// page, still open.
async function besideGenome(fasta, annotation) {
  const times = [];
  let page = null;
  for (let r = 0; r < RUNS; r++) {
    if (page) await page.close();
    page = await freshPage();
    await page.check('#tab-spiral');
    await page.setInputFiles('#fasta-file', fasta);
    const st = await loaded(page);
    if (st.error) throw new Error(st.error);
    await waitComplete(page);
    times.push(await untilColoured(page, annotation));
  }
  const a = await page.evaluate(() => window.viewerState.annotation);
  const what = `(${a.features.toLocaleString('en-US')} features, ${a.records} records) beside its genome shown, to the spiral coloured by feature type` +
    ` (reading in the worker ${a.parseMs} ms, matching ${a.applyMs} ms)`;
  return { times, page, what };
}

try {
  const genbank = await besideGenome(GENBANK_FASTA, GENBANK);
  rows.push([`RefSeq GenBank.gz ${genbank.what}`, runsOf(genbank.times), '≤ 1.5 s']);
  await genbank.page.close();
  const gff = await besideGenome(PROKKA_FASTA, PROKKA_GFF);
  const { page } = gff;
  rows.push([`Prokka GFF3.gz ${gff.what}`, runsOf(gff.times), '≤ 1.5 s']);

  // Suggestions: the field typed into, until the list is in the page (two animation frames on).
  const typed = [];
  const index = [];
  for (const q of ['d', 'dn', 'dna', 'dnaA', 'rib', 'ribosomal', 'BAC_0', 'hypothetical', 'tRNA', 'gyr']) {
    const r = await page.evaluate(async (query) => {
      const field = document.getElementById('feature-search');
      const t0 = performance.now();
      field.value = query;
      field.dispatchEvent(new Event('input'));
      await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
      return { ms: performance.now() - t0, shown: document.getElementById('feature-suggestions').children.length,
        index: (await window.viewerTest.suggest(query)).ms };
    }, q);
    typed.push(r.ms);
    index.push(r.index);
  }
  rows.push(['search: a key typed until its suggestions are in the page (median of 10 queries) / the index alone',
    `${median(typed).toFixed(1)} ms / ${median(index).toFixed(2)} ms`, '≤ 50 ms']);

  const drag = await interaction(page, 'drag');
  rows.push(['the coloured 4.9 M-point spiral: a drag step to its new picture, from rest / while the rest is drawn',
    `${drag.rest.toFixed(0)} ms / ${drag.busy.toFixed(0)} ms`, '≤ 0.2 s']);
  await page.close();

  // The GenBank of 75 records opened alone: its sequence becomes the genome.
  const gbTimes = [];
  let last = null;
  for (let r = 0; r < RUNS; r++) {
    const p = await freshPage();
    await p.check('#tab-spiral');
    gbTimes.push(await untilColoured(p, GENBANK));
    last = { annotation: await p.evaluate(() => window.viewerState.annotation),
      generateMs: await p.evaluate(() => window.viewerState.spiral.generateMs) };
    await p.close();
  }
  rows.push([`RefSeq GenBank.gz of ${last.annotation.records} records opened alone, to its spiral coloured by feature type` +
    ` (reading in the worker ${last.annotation.parseMs} ms, helixgen ${Math.round(last.generateMs)} ms, matching ${last.annotation.applyMs} ms)`,
  runsOf(gbTimes), '≤ 1.5 s']);
} finally {
  await closeBench();
}
console.log('| target | measured | goal |\n|---|---|---|');
for (const r of rows) console.log(`| ${r.join(' | ')} |`);
