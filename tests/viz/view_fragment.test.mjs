// The view's fragment read and written (node --test): what a link may say and what is refused,
// and the file's identity from its first and last MiB.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  parseFragment, formatFragment, readNumber, readWhole, readNumbers, readChoice, readNameSet, readFileName,
  readHex, readName, readList, MAX_FRAGMENT,
} from '../../viewer/js/io/view_fragment.js';
import { fileIdentity, sameFile, EDGE_BYTES } from '../../viewer/js/io/file_identity.js';

test('a fragment written is read back as it was, commas and all', () => {
  const entries = [['file', 'my genome & co=1.fa'], ['size', 48502], ['cam', '1.5,-2e-7,0.30000000000000004,0,0,0'],
    ['none', null], ['layers', 'points,s1']];
  const fragment = formatFragment(entries);
  assert.equal(fragment, '#v=1&file=my%20genome%20%26%20co%3D1.fa&size=48502&cam=1.5,-2e-7,0.30000000000000004,0,0,0&layers=points,s1');
  assert.deepEqual([...parseFragment(fragment)], [['file', 'my genome & co=1.fa'], ['size', '48502'],
    ['cam', '1.5,-2e-7,0.30000000000000004,0,0,0'], ['layers', 'points,s1']]);
});

test('a record\'s name, a colouring and a feature are read back as they were written', () => {
  const cases = [
    ['record', 'chr&1=x#y%z ☃'],
    ['record_i', '1'],
    ['ann', 'test.gff.gz'],
    ['colour', 'feature-strand'],
    ['feat', '0,325,1240,CDS'],
    ['feat_id', 'gene:b0001;a,b'],
  ];
  for (const [key, value] of cases) {
    const fragment = formatFragment([['file', 'g.fa'], [key, value]]);
    assert.deepEqual(parseFragment(fragment).get(key), value, key);
  }
});

test('fragments that are no view, and parts dropped', () => {
  const cases = [
    ['', []],
    ['#', []],
    ['#tab=spiral', []],                       // no version
    ['#v=2&tab=spiral', []],                   // another version
    ['#v=1&v=1&tab=spiral', []],               // the version twice is none
    [`#v=1&pt=3&x=${'a'.repeat(MAX_FRAGMENT)}`, []],
    ['#v=1&tab=spiral&tab=engine&pt=3', [['pt', '3']]],
    ['#v=1&Tab=spiral&1x=2&__proto__x=1&=3&pt', []],
    ['#v=1&tab=%E0%A4%A&pt=%&mark=7', [['mark', '7']]],
    [`#v=1&note=${'b'.repeat(600)}&mark=7`, [['mark', '7']]],
    ['#v=1&tab=%3Cscript%3E', [['tab', '<script>']]],  // text only: the tab's reader refuses it
  ];
  for (const [fragment, want] of cases) assert.deepEqual([...parseFragment(fragment)], want, fragment.slice(0, 40));
  assert.deepEqual([...parseFragment(undefined)], []);
});

const whole = (text) => readWhole(text, 0, Number.MAX_SAFE_INTEGER);
const name = (text) => readName(text, 64);

test('each reader takes only what is in bounds', () => {
  const cases = [
    ['number', () => readNumber('4.5', 1, 12), 4.5],
    ['number', () => readNumber('-1.25e-3', -1, 1), -0.00125],
    ['number past max', () => readNumber('12.5', 1, 12), null],
    ['number overflowing', () => readNumber('1e400', -1e12, 1e12), null],
    ['NaN', () => readNumber('NaN', -1, 1), null],
    ['Infinity', () => readNumber('Infinity', -Infinity, Infinity), null],
    ['hex', () => readNumber('0x10', 0, 100), null],
    ['blank', () => readNumber(' 3', 0, 100), null],
    ['empty', () => readNumber('', 0, 100), null],
    ['whole', () => readWhole('12345', 0, 48501), 12345],
    ['whole past max', () => readWhole('48502', 0, 48501), null],
    ['negative whole', () => readWhole('-1', 0, 10), null],
    ['whole in exponent', () => readWhole('1e3', 0, 10000), null],
    ['huge whole', () => readWhole('99999999999999999999', 0, Number.MAX_SAFE_INTEGER), null],
    ['numbers', () => readNumbers('1,2,3', 3, 10), [1, 2, 3]],
    ['too few numbers', () => readNumbers('1,2', 3, 10), null],
    ['a number out of bounds', () => readNumbers('1,20,3', 3, 10), null],
    ['choice', () => readChoice('spiral', ['engine', 'spiral']), 'spiral'],
    ['no choice', () => readChoice('constructor', ['engine', 'spiral']), null],
    ['names', () => [...readNameSet('s1,points', ['points', 's1'])], ['s1', 'points']],
    ['no names', () => [...readNameSet('', ['points'])], []],
    ['a name twice', () => readNameSet('s1,s1', ['s1']), null],
    ['an unknown name', () => readNameSet('s1,x', ['s1']), null],
    ['file name', () => readFileName('lambda phage.fa.gz'), 'lambda phage.fa.gz'],
    ['a path', () => readFileName('../etc/passwd'), null],
    ['a Windows path', () => readFileName('C:\\x.fa'), null],
    ['a control letter', () => readFileName('a\nb.fa'), null],
    ['a long name', () => readFileName('a'.repeat(256)), null],
    ['hex', () => readHex('0123456789abcdef', 16), '0123456789abcdef'],
    ['hex of capitals', () => readHex('0123456789ABCDEF', 16), null],
    ['short hex', () => readHex('0123', 16), null],
    ['name', () => readName('chr 1 ☃', 512), 'chr 1 ☃'],
    ['a path as a name: text, only compared', () => readName('../x', 512), '../x'],
    ['no name', () => readName('', 512), null],
    ['a name of a control letter', () => readName('a\u0000b', 512), null],
    ['a name of DEL', () => readName('a\u007fb', 512), null],
    ['a name too long', () => readName('a'.repeat(11), 10), null],
    ['list', () => readList('0,325,1240,CDS', [whole, whole, whole, name]), [0, 325, 1240, 'CDS']],
    ['list, the last piece taking the commas', () => readList('1,2,a,b', [whole, whole, name]), [1, 2, 'a,b']],
    ['list too short', () => readList('1,2', [whole, whole, name]), null],
    ['list with a piece refused', () => readList('1,-2,CDS', [whole, whole, name]), null],
    ['list with an empty last piece', () => readList('1,2,', [whole, whole, name]), null],
    ['list in exponent', () => readList('1e3,2,CDS', [whole, whole, name]), null],
    ['list of no readers', () => readList('1', []), null],
    ['no list', () => readList(undefined, [whole]), null],
  ];
  for (const [what, read, want] of cases) assert.deepEqual(read(), want, what);
});

test('a file is known by its name, size and the hash of its first and last MiB only', async () => {
  const size = 3 * EDGE_BYTES + 5;
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 7 + (i >> 11)) & 255;
  const file = new File([bytes], 'g.fa');
  const a = await fileIdentity(file);
  assert.equal(a.size, size);
  assert.match(a.hash, /^[0-9a-f]{16}$/);
  const changed = (at) => { const b = bytes.slice(); b[at] ^= 1; return fileIdentity(new File([b], 'g.fa')); };
  assert.ok(sameFile(await changed(EDGE_BYTES + 10), a), 'a byte between the ends is not read');
  assert.ok(!sameFile(await changed(EDGE_BYTES - 1), a), 'the first MiB counts');
  assert.ok(!sameFile(await changed(size - EDGE_BYTES), a), 'the last MiB counts');
  assert.ok(!sameFile(await fileIdentity(new File([bytes], 'h.fa')), a), 'the name counts');
  // A small file is hashed whole, once.
  const small = await fileIdentity(new File(['ACGT'], 's.fa'));
  const { createHash } = await import('node:crypto');
  assert.equal(small.hash, createHash('sha256').update('ACGT').digest('hex').slice(0, 16));
  const edges = createHash('sha256').update(bytes.subarray(0, EDGE_BYTES)).update(bytes.subarray(size - EDGE_BYTES)).digest('hex');
  assert.equal(a.hash, edges.slice(0, 16));
});
