// The record shown alone, as a part of the view's link: its name, and for a name that several of
// the file's records share, its place among the file's records too (record_i). A link's record is
// chosen once the file is drawn and its records listed; a record the file does not have leaves the
// whole file shown, and the status says so.
import { registerViewPart } from './view_state.js';
import { readName, readWhole, MAX_VALUE } from '../io/view_fragment.js';
import { chooseRecord, chosenRecord, fileRecords } from './records_panel.js';

const sharesName = (records, i) => records.some((r, k) => k !== i && r.name === records[i].name);

// The record of records named name, or a note why none is: place is record_i's text.
function recordNamed(records, name, place) {
  const hits = [];
  records.forEach((r, i) => { if (r.name === name) hits.push(i); });
  if (hits.length === 1) return { index: hits[0] };
  const i = readWhole(place, 0, records.length - 1);
  if (hits.length > 1 && i !== null && hits.includes(i)) return { index: i };
  return { note: hits.length === 0 ? `the link's record ${name} is not in this file: the whole file is shown`
    : `${hits.length} records are named ${name} and the link does not say which: the whole file is shown` };
}

export function registerRecordPart() {
  let place = null;  // record_i of the link being set, for record's apply after it

  registerViewPart('record_i', { stage: 'record',
    read() {
      const i = chosenRecord(), records = fileRecords();
      return i !== null && records && sharesName(records, i) ? String(i) : null;
    },
    apply(text) { place = text; } });

  registerViewPart('record', { stage: 'record',
    read() {
      const i = chosenRecord(), records = fileRecords();
      return i !== null && records ? records[i].name : null;
    },
    async apply(text) {
      const asked = place;
      place = null;
      const records = fileRecords();
      if (!records) return null;
      const name = readName(text, MAX_VALUE);
      const found = name === null ? { index: null } : recordNamed(records, name, asked);
      const index = found.index ?? null;
      if (index !== chosenRecord()) await chooseRecord(index);
      return found.note || null;
    } });
}
