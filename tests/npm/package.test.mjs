// The installed velkor-wasm package (node --test), in node and in a page in headless Chromium,
// against velkor_host built from the same engine sources:
//   NPM_SCRATCH   a folder with the tarball installed (node_modules/velkor-wasm) and the page
//   NPM_TARBALL   the tarball
//   HELIX_BUILD_DIR  the build tree, where CMake made the record's layout (default build)
//   VELKOR_HOST_PATH, HELIX_LAMBDA_FASTA, VELKOR_FIXTURES, HELIX_VERSION
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, relative, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

import { startServer } from '../../viewer/serve.mjs';
import { ROOT, launchChromium } from '../viz/browser.mjs';
import { frameDifferences, hostEngine, hostFrame, summary } from '../viz/host_frames.mjs';

const SCRATCH = process.env.NPM_SCRATCH;
const TARBALL = process.env.NPM_TARBALL;
const HOST = process.env.VELKOR_HOST_PATH;
const LAMBDA = process.env.HELIX_LAMBDA_FASTA;
const FIXTURES = process.env.VELKOR_FIXTURES;
const VERSION = process.env.HELIX_VERSION;
const LAYOUT_DIR = join(resolve(ROOT, process.env.HELIX_BUILD_DIR || 'build'), 'bindings', 'npm');
const HOST_DIR = join(SCRATCH, 'host');
mkdirSync(HOST_DIR, { recursive: true });

// The package as a user's code finds it: by its name, from the folder it was installed into.
const ENTRY = createRequire(join(SCRATCH, 'package.json')).resolve('velkor-wasm');
const PACKAGE_DIR = join(ENTRY, '..');
const velkor = await import(pathToFileURL(ENTRY));

// A small genome with what loaders treat differently: lower case, N and other letters, CR LF,
// blank lines, a second record.
function smallGenome() {
  const letters = 'ACGTACGTACGTacgtNRYW';
  let text = '>small test genome\r\n', s = 12345;
  for (let line = 0; line < 40; line++) {
    let l = '';
    for (let k = 0; k < 60; k++) { s = (s * 1103515245 + 12345) % 2147483648; l += letters[s % letters.length]; }
    text += l + (line % 9 === 4 ? '\n\n' : '\r\n');
    if (line === 25) text += '>second record\n';
  }
  return text;
}
const SMALL = join(SCRATCH, 'small.fasta');
writeFileSync(SMALL, smallGenome());
const GENOMES = [['lambda', LAMBDA], ['small', SMALL]];

function startsFor(length, n) {
  // the last two wrap round the genome's end, or start past it
  return [0, Math.floor(length / 2), length - n, length - Math.floor(n / 3), length, 2 * length + 7];
}

function bytesOf(array) {
  return new Uint8Array(array.buffer, array.byteOffset, array.byteLength);
}

function filesUnder(dir) {
  const found = [];
  for (const entry of readdirSync(dir, { withFileTypes: true, recursive: true })) {
    if (entry.isFile()) found.push(relative(dir, join(entry.path, entry.name)));
  }
  return found.sort();
}

describe('the tarball', () => {
  const expected = ['README.md', 'gunzip.js', 'host.js', 'index.d.ts', 'index.js', 'package.json', 'velkor.js', 'velkor.wasm',
    'vertex_layout.d.ts', 'vertex_layout.js'];

  test('holds the module, its host and API, declarations, layout and README, and nothing of the page', () => {
    const listed = execFileSync('tar', ['-tzf', TARBALL], { encoding: 'utf8' }).split('\n').filter((l) => l).sort();
    assert.deepEqual(listed, expected.map((f) => `package/${f}`).sort());
    assert.deepEqual(filesUnder(PACKAGE_DIR), expected);
  });

  test('is named velkor-wasm, at the project\'s version, an ES module', () => {
    const manifest = JSON.parse(readFileSync(join(PACKAGE_DIR, 'package.json'), 'utf8'));
    assert.equal(manifest.name, 'velkor-wasm');
    assert.equal(manifest.version, VERSION);
    assert.equal(manifest.type, 'module');
    assert.deepEqual(manifest.dependencies, undefined);
  });

  test('ships its own description of the record, which the page draws by', () => {
    for (const file of ['vertex_layout.js', 'vertex_layout.d.ts']) {
      assert.deepEqual(readFileSync(join(PACKAGE_DIR, file)), readFileSync(join(LAYOUT_DIR, file)), file);
    }
    // The record is its fields end to end, as the declaration lays them out.
    const bytes = { float32: 4, int32: 4, uint8: 1 };
    let end = 0;
    for (const [name, { offset, type, count }] of Object.entries(velkor.VERTEX_FIELDS)) {
      assert.equal(offset, end, name);
      end += bytes[type] * count;
    }
    assert.equal(velkor.VERTEX_BYTES, end);
  });
});

for (const [label, fasta] of GENOMES) {
  describe(`in node, the engine is velkor_host's: ${label} genome`, () => {
    const host = hostEngine(HOST, HOST_DIR, fasta);
    let engine, report;

    before(async () => {
      engine = await velkor.createEngine();
      report = await engine.init(readFileSync(fasta), { name: 'genome.fasta' });
    });
    after(() => engine.close());

    test('the report and the four getters', () => {
      assert.equal(report, host.report);
      assert.equal(engine.report, host.report);
      assert.deepEqual({
        genome_length: engine.genomeLength, points_per_frame: engine.pointsPerFrame,
        max_cells: engine.maxCells, core_radius: engine.coreRadius,
      }, host.getters);
    });

    test('every field of every record, at six starts, wrapping ones among them', () => {
      const n = host.getters.points_per_frame;
      for (const start of startsFor(host.getters.genome_length, n)) {
        const frame = engine.frame(start);
        assert.equal(frame.count, n);
        assert.equal(frame.strand1.length, n * velkor.VERTEX_WORDS);
        const diffs = frameDifferences([bytesOf(frame.strand1), bytesOf(frame.strand2)],
          hostFrame(HOST, HOST_DIR, fasta, start), n, velkor);
        assert.equal(diffs.length, 0, `start ${start}: ${summary(diffs)}`);
      }
    });
  });
}

describe('in node, the API', () => {
  const tiny = readFileSync(join(FIXTURES, 'tiny.fasta'));

  test('init takes bytes, a buffer, a view, a Blob and a File', async () => {
    const engine = await velkor.createEngine();
    const cases = [
      ['Uint8Array', new Uint8Array(tiny)],
      ['ArrayBuffer', tiny.buffer.slice(tiny.byteOffset, tiny.byteOffset + tiny.byteLength)],
      ['DataView', new DataView(tiny.buffer, tiny.byteOffset, tiny.byteLength)],
      ['Blob', new Blob([tiny])],
      ['File', new File([tiny], 'tiny.fasta')],
    ];
    for (const [kind, genome] of cases) {
      const report = await engine.init(genome);
      assert.match(report, /Velkor initialized: 12 bases/, kind);
      assert.equal(engine.genomeLength, 12, kind);
    }
    engine.close();
  });

  test('a gzip genome, one member or several, loads as its decompressed bytes', async () => {
    const engine = await velkor.createEngine();
    const plain = await engine.init(tiny, { name: 'tiny.fasta' });
    const half = tiny.indexOf(10) + 3;
    const cases = [
      ['one member', gzipSync(tiny)],
      ['two members laid one after another', Buffer.concat([gzipSync(tiny.subarray(0, half)), gzipSync(tiny.subarray(half))])],
    ];
    for (const [label, gz] of cases) {
      assert.equal(await engine.init(new File([gz], 'tiny.fasta.gz')), plain, label);
      assert.equal(engine.genomeLength, 12, label);
    }
    engine.close();
  });

  test('a refused genome rejects with the engine\'s own line', async () => {
    const engine = await velkor.createEngine();
    const cases = [
      ['genome.fa.xz', Buffer.from('\xfd7zXZ\0>x\nACGT\n', 'latin1'),
        'the genome is xz-compressed, which init does not open; decompress it first (unxz genome.fa.xz)'],
      ['genome.fa.zst', Buffer.from('\x28\xb5\x2f\xfd>x\nACGT\n', 'latin1'),
        'the genome is zstd-compressed, which init does not open; decompress it first (unzstd genome.fa.zst)'],
      ['genome.fa.gz', gzipSync(Buffer.from('>x\nACGT\n')).subarray(0, 20),
        'the gzip genome genome.fa.gz is cut short (it ends inside its compressed data), so nothing was loaded from it'],
      ['no_bases.fasta', readFileSync(join(FIXTURES, 'no_bases.fasta')), 'No sequence data in no_bases.fasta'],
      ['empty.fasta', new Uint8Array(0), 'No sequence data in empty.fasta'],
    ];
    for (const [name, bytes, message] of cases) {
      await assert.rejects(engine.init(new File([bytes], name)), (error) => {
        assert.ok(error instanceof velkor.VelkorError, name);
        assert.equal(error.name, 'VelkorError');
        assert.equal(error.message, message);
        return true;
      });
      assert.equal(engine.genomeLength, 0, name);
      assert.equal(engine.report, null, name);
    }
    await assert.rejects(engine.init('>x\nACGT\n'), TypeError);  // text is no genome: bytes are
  });

  test('refused frames throw, and a refusal changes nothing', async () => {
    const engine = await velkor.createEngine();
    assert.throws(() => engine.frame(0), velkor.VelkorError);  // before init
    await engine.init(readFileSync(LAMBDA));
    const n = engine.pointsPerFrame, cells = engine.maxCells;
    const last = 2 ** 31 - n;  // the last position is exactly 2,147,483,647
    assert.equal(engine.frame(last).count, n);
    const cases = [
      ['start -1', -1, 0, velkor.VelkorError],
      ['last position past 2^31 - 1', last + 1, 0, velkor.VelkorError],
      ['cell 1, never active', 0, 1, velkor.VelkorError],
      ['cell -1', 0, -1, velkor.VelkorError],
      ['cell maxCells', 0, cells, velkor.VelkorError],
      ['start beyond 32 bits', 2 ** 31, 0, RangeError],
      ['start not an integer', 1.5, 0, TypeError],
      ['start not a number', '0', 0, TypeError],
    ];
    const before0 = bytesOf(engine.frame(0).strand1).slice();
    for (const [name, start, cell, error] of cases) assert.throws(() => engine.frame(start, cell), error, name);
    assert.deepEqual(bytesOf(engine.frame(0).strand1), before0);
    engine.close();
    engine.close();  // twice is fine
    assert.equal(engine.genomeLength, 0);
    assert.throws(() => engine.frame(0), velkor.VelkorError);  // after close
    await engine.init(readFileSync(LAMBDA));  // and init may follow
    assert.deepEqual(bytesOf(engine.frame(0).strand1), before0);
    engine.close();
  });

  test('two engines live side by side, each with its own genome', async () => {
    const [a, b] = await Promise.all([velkor.createEngine(), velkor.createEngine()]);
    await a.init(readFileSync(LAMBDA));
    await b.init(readFileSync(SMALL));
    const host = hostEngine(HOST, HOST_DIR, SMALL);
    assert.equal(a.genomeLength, 48502);
    assert.equal(b.genomeLength, host.getters.genome_length);
    const frame = b.frame(5);
    const diffs = frameDifferences([bytesOf(frame.strand1), bytesOf(frame.strand2)],
      hostFrame(HOST, HOST_DIR, SMALL, 5), frame.count, velkor);
    assert.equal(diffs.length, 0, summary(diffs));
    a.close();
    b.close();
  });

  test('readVertex reads a record\'s fields, the base as a letter', async () => {
    const engine = await velkor.createEngine();
    await engine.init(readFileSync(LAMBDA));
    const rows = hostFrame(HOST, HOST_DIR, LAMBDA, 0);
    const frame = engine.frame(0);
    const cases = [[frame.strand1, 0, 0], [frame.strand2, 1, 0], [frame.strand1, 0, frame.count - 1]];
    for (const [strand, s, j] of cases) {
      const v = readVertexChecked(strand, j);
      const row = rows[s][j];
      assert.equal(v.base, row.base);
      assert.equal(v.dimension, Number(row.dimension));
      assert.equal(v.tetramer, Number(row.tetramer));
      assert.equal(v.x, Math.fround(Number(row.x)));
      assert.deepEqual(v.color, [row.hue, row.saturation, row.value].map((t) => Math.fround(Number(t))));
      assert.equal(v.transition_row.length, 4);
    }
    engine.close();
  });

  test('readVertex refuses every index that is not a record of the view', async () => {
    const engine = await velkor.createEngine();
    await engine.init(readFileSync(LAMBDA));
    const frame = engine.frame(0);
    const n = frame.count;
    // strand 1 and strand 2 share one buffer: an index past strand 1 would read strand 2
    const shorter = frame.strand1.subarray(0, 3 * velkor.VERTEX_WORDS);
    const cases = [
      ['the count itself', frame.strand1, n, RangeError],
      ['past the end of strand 2', frame.strand2, n + 5, RangeError],
      ['-1', frame.strand1, -1, RangeError],
      ['past a shorter view of the same buffer', shorter, 3, RangeError],
      ['1.5', frame.strand1, 1.5, TypeError],
      ['NaN', frame.strand1, NaN, TypeError],
      ['Infinity', frame.strand1, Infinity, TypeError],
      ['a string', frame.strand1, '1', TypeError],
      ['no index', frame.strand1, undefined, TypeError],
      ['no strand', [], 0, TypeError],
    ];
    for (const [name, strand, j, error] of cases) assert.throws(() => velkor.readVertex(strand, j), error, name);
    assert.deepEqual(velkor.readVertex(shorter, 2), velkor.readVertex(frame.strand1, 2));
    engine.close();
  });

  test('a genome name that is no file name rejects with what is wrong, and the genome held is kept', async () => {
    const engine = await velkor.createEngine();
    const report = await engine.init(readFileSync(LAMBDA));
    const before0 = bytesOf(engine.frame(0).strand1).slice();
    const cases = [
      ['..', /names a folder/],
      ['.', /names a folder/],
      ['/', /holds a '\/'/],
      ['a/b', /holds a '\/'/],
      ['', /is empty/],
      ['genome\0.fasta', /holds a NUL/],
      ['x'.repeat(300), /300 bytes long, more than the 255/],
      ['é'.repeat(128), /256 bytes long, more than the 255/],
      [42, /must be a string/],
    ];
    for (const [name, message] of cases) {
      for (const genome of [readFileSync(SMALL), new File([readFileSync(SMALL)], 'small.fasta')]) {
        await assert.rejects(engine.init(genome, { name }), (error) => {
          assert.ok(error instanceof velkor.VelkorError, JSON.stringify(name));
          assert.match(error.message, message, JSON.stringify(name));
          return true;
        });
        assert.equal(engine.genomeLength, 48502, JSON.stringify(name));
        assert.equal(engine.report, report, JSON.stringify(name));
        assert.deepEqual(bytesOf(engine.frame(0).strand1), before0, JSON.stringify(name));
      }
    }
    // the longest name there may be is a name
    await engine.init(readFileSync(SMALL), { name: 'x'.repeat(255) });
    assert.notEqual(engine.genomeLength, 48502);
    engine.close();
  });
});

function readVertexChecked(strand, j) {
  const v = velkor.readVertex(strand, j);
  assert.deepEqual(Object.keys(v), Object.keys(velkor.VERTEX_FIELDS));
  return v;
}

describe('in a page in headless Chromium, the engine is velkor_host\'s', () => {
  let server, browser, page;
  const pageErrors = [];

  before(async () => {
    server = await startServer({ port: 0, root: SCRATCH });
    browser = await launchChromium();
    page = await browser.newPage();
    page.on('pageerror', (e) => pageErrors.push(e.message));
    page.on('console', (m) => { if (m.type() === 'error') pageErrors.push(m.text()); });
    await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
    await page.waitForFunction(() => window.velkorPage, null, { timeout: 60000 });
  });

  after(async () => {
    if (browser) await browser.close();
    if (server) await new Promise((r) => server.close(r));
  });

  for (const [label, fasta] of GENOMES) {
    test(`a chosen file: ${label} genome, its report, getters and frames`, async () => {
      const host = hostEngine(HOST, HOST_DIR, fasta);
      await page.setInputFiles('#genome', fasta);
      const loaded = await page.evaluate(() => window.velkorPage.loadChosen());
      assert.equal(loaded.error, undefined, `init failed: ${loaded.error}`);
      assert.equal(loaded.report, host.report);
      assert.deepEqual(loaded.getters, host.getters);
      const n = host.getters.points_per_frame;
      for (const start of startsFor(host.getters.genome_length, n)) {
        const frame = await page.evaluate((s) => window.velkorPage.frame(s), start);
        assert.equal(frame.count, n);
        const strands = [frame.strand1, frame.strand2].map((b) => new Uint8Array(Buffer.from(b, 'base64')));
        const diffs = frameDifferences(strands, hostFrame(HOST, HOST_DIR, fasta, start), n, velkor);
        assert.equal(diffs.length, 0, `start ${start}: ${summary(diffs)}`);
      }
    });
  }

  test('a gzip file loads as its decompressed file; an xz file is refused naming its command', async () => {
    const tiny = readFileSync(join(FIXTURES, 'tiny.fasta'));
    const plainPath = join(SCRATCH, 'genome.fa');
    writeFileSync(plainPath, tiny);
    await page.setInputFiles('#genome', plainPath);
    const plain = await page.evaluate(() => window.velkorPage.loadChosen());
    const gz = join(SCRATCH, 'genome.fa.gz');
    writeFileSync(gz, gzipSync(tiny));
    await page.setInputFiles('#genome', gz);
    const loaded = await page.evaluate(() => window.velkorPage.loadChosen());
    assert.equal(loaded.error, undefined, `init failed: ${loaded.error}`);
    assert.equal(loaded.report, plain.report);
    assert.deepEqual(loaded.getters, plain.getters);
    const xz = join(SCRATCH, 'genome.fa.xz');
    writeFileSync(xz, Buffer.concat([Buffer.from([0xfd, 0x37, 0x7a, 0x58, 0x5a, 0]), tiny]));
    await page.setInputFiles('#genome', xz);
    assert.deepEqual(await page.evaluate(() => window.velkorPage.loadChosen()), {
      error: 'the genome is xz-compressed, which init does not open; decompress it first (unxz genome.fa.xz)',
      name: 'VelkorError', isVelkorError: true });
    assert.deepEqual(pageErrors, []);
  });
});
