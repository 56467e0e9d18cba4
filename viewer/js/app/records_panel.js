// The records of the FASTA file opened: a list of them (name, length, where each starts in the
// page's base index), filtered as one types so that an assembly of hundreds of contigs stays
// usable; choosing one shows it alone, as a file holding only that record (its bytes sliced from
// the file), and "whole file" shows them all again. What is shown (the whole file or one record)
// is what the read-out and Go to base name positions by.
import { recordIndexOf, stopIndexing } from '../io/records/file_index.js';
import { filterRecords } from '../io/records/record_filter.js';
import { recordBlob, recordFileName } from '../io/records/record_extract.js';
import { describeBase, parseGoTo, recordStarts } from '../io/records/base_position.js';
import { fmt } from '../io/numbers.js';

const ROWS = 300;  // rows listed at once: the filter finds the rest

const $ = (id) => document.getElementById(id);

let whole = null;      // {file, name, index} of the file opened
let chosen = null;     // the record shown alone (its place in whole.index.records), or null
let shownIndex = null; // the index of what is shown: the whole file's, or the record's alone
let onChoose = () => {};
let listing = 0;       // the listing under way: an older one that ends late is dropped

// choose(file, name): shows file (the whole file, or one record's Blob) under name; asMove(run):
// runs the user's choice as a move back and forward go between.
export function connectRecords(choose, asMove = (run) => run()) {
  onChoose = choose;
  const chooseAsked = (i) => asMove(async () => { const state = await chooseRecord(i); return Boolean(state && state.ready); });
  $('records-filter').addEventListener('input', render);
  $('records-whole').addEventListener('click', () => chooseAsked(null));
  $('records-list').addEventListener('click', (e) => {
    const row = e.target.closest('li[data-record]');
    if (row) chooseAsked(Number(row.dataset.record));
  });
}

// Indexes file (a FASTA genome, decompressed) and lists its records; resolves with the index, or
// null when another file was opened meanwhile.
export async function listRecords(file, name) {
  const mine = ++listing;
  const index = await recordIndexOf(file);
  if (!index || mine !== listing) return null;
  whole = { file, name, index };
  chosen = null;
  shownIndex = index;
  $('records-filter').value = '';
  render();
  // One record leaves nothing to choose: its name and length are in the status already.
  $('records-panel').hidden = index.records.length < 2;
  return index;
}

// The records listed are of a file no longer shown: their listing, if still under way, stops.
export function clearRecords() {
  listing++;
  stopIndexing();
  whole = null;
  chosen = null;
  shownIndex = null;
  $('records-panel').hidden = true;
  $('records-list').replaceChildren();
}

// Shows record i alone (null: the whole file again); resolves with what the choice opened.
export async function chooseRecord(i) {
  if (!whole) return null;
  if (i === null) {
    chosen = null;
    shownIndex = whole.index;
    render();
    return onChoose(whole.file, whole.name);
  }
  const from = whole;
  const record = from.index.records[i];
  const blob = recordBlob(from.file, record);
  const index = await recordIndexOf(blob);
  if (!index || whole !== from) return null;  // another file was opened meanwhile
  chosen = i;
  shownIndex = index;
  render();
  return onChoose(blob, recordFileName(from.name, record));
}

// The records of what is shown, or null (a CSV, or nothing).
export function shownRecords() {
  return shownIndex;
}

// The records of the file opened ({name, length, ...} each, in file order), or null.
export function fileRecords() {
  return whole ? whole.index.records : null;
}

// The chosen record's place in the file's records, or null while the whole file is shown.
export function chosenRecord() {
  return chosen;
}

// The read-out's words for base index baseIndex of program's sequence, or ''.
export function describeShownBase(baseIndex, program) {
  return shownIndex ? describeBase(shownIndex, baseIndex, program) : '';
}

// Go to base's text read against what is shown: {ok, baseIndex} or {ok: false, message}.
export function parseShownBase(text, program) {
  return parseGoTo(text, shownIndex, program);
}

// Where the records of what is shown start in program's sequence: [{record, baseIndex, name}].
export function shownStarts(program) {
  if (!shownIndex) return [];
  return recordStarts(shownIndex, program).map((s) => ({ ...s, name: shownIndex.records[s.record].name }));
}

function render() {
  if (!whole) return;
  const { records } = whole.index;
  const hits = filterRecords(whole.index, $('records-filter').value);
  $('records-count').textContent = hits.length === records.length
    ? `${fmt(records.length)}` : `${fmt(hits.length)} of ${fmt(records.length)}`;
  const rows = hits.slice(0, ROWS).map((i) => {
    const r = records[i];
    const li = document.createElement('li');
    li.dataset.record = String(i);
    li.className = i === chosen ? 'chosen' : '';
    li.title = `${r.header}\nchoose to show this record alone`;
    li.textContent = `${r.name}  ${fmt(r.length)} bp  from base index ${fmt(r.helixgen.start)}`;
    return li;
  });
  if (hits.length > ROWS) {
    const more = document.createElement('li');
    more.className = 'more';
    more.textContent = `… ${fmt(hits.length - ROWS)} more: type to filter`;
    rows.push(more);
  }
  $('records-list').replaceChildren(...rows);
  $('records-whole').disabled = chosen === null;
}
