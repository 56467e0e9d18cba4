// The panel's controls: the one place that reads and sets them. The views never look at the
// page's inputs; the router (main.js) hands them what the panel says, and the panel is set to
// say what is drawn.
import { fmt } from '../io/numbers.js';

const $ = (id) => document.getElementById(id);

// ---- what is drawn --------------------------------------------------------------------------------

// {points, lines, strands: [strand 1, strand 2], size (pixels), byDimension}
export function drawStyle() {
  return { points: $('show-points').checked, lines: $('show-lines').checked,
    strands: [$('show-strand1').checked, $('show-strand2').checked],
    size: Number($('point-size').value), byDimension: $('size-by-dimension').checked };
}

// Sets the controls a view chose for itself as it started, or a link's view: {points, lines,
// strands, size}, any left out.
export function showStyle({ points, lines, strands, size }) {
  if (points !== undefined) $('show-points').checked = points;
  if (lines !== undefined) $('show-lines').checked = lines;
  if (strands !== undefined) [$('show-strand1').checked, $('show-strand2').checked] = strands;
  if (size !== undefined) {
    $('point-size').value = String(size);
    showSize();
  }
}

function showSize() {
  $('point-size-shown').textContent = `${$('point-size').value} px`;
}

// The tab a FASTA genome opens on: the one last chosen, even while a CSV shows neither.
let chosenTab = 'engine';

export function chosenTabName() {
  return chosenTab;
}

// Shows which tab is drawn: 'engine', 'spiral', or null while a CSV is shown (neither is then
// checked, and they wait for the next FASTA).
export function showTab(tab) {
  for (const t of ['engine', 'spiral']) {
    $(`tab-${t}`).checked = t === tab;
    $(`tab-${t}`).disabled = tab === null;
  }
  $('tabs').classList.toggle('none', tab === null);
  if (tab) chosenTab = tab;
}

// The tab the next FASTA opens on (a link's), without drawing it yet.
export function chooseTab(tab) {
  chosenTab = tab;
  if (!$(`tab-${tab}`).disabled) $(`tab-${tab}`).checked = true;
}

export function shownTab() {
  return $('tab-engine').checked ? 'engine' : $('tab-spiral').checked ? 'spiral' : null;
}

// 'engine', 'spiral' or null: which of the two sections shows.
export function showSection(which) {
  $('engine-panel').hidden = which !== 'engine';
  $('spiral-panel').hidden = which !== 'spiral';
}

export function enableControls(on) {
  $('controls').disabled = !on;
}

// ---- status and progress ------------------------------------------------------------------------

// The status line: what is shown (or what went wrong); a note set after it is cleared with it.
export function setStatus(text, isError = false) {
  $('status-text').textContent = text;
  $('status').classList.toggle('error', isError);
  setStatusMore(null);
  setStatusNote(null);
}

// Lines under the status text of what else is shown (the annotation: what it matched and what it
// left unmatched), until the next status; null clears them.
export function setStatusMore(text) {
  $('status-more').textContent = text ? `\n${text}` : '';
}

// A note under the status that leaves it standing (a base that could not be gone to); null
// clears it.
export function setStatusNote(text) {
  $('status-note').textContent = text || '';
  $('status-note').hidden = !text;
}

// fraction 0..1 shows the bar, null hides it.
export function setProgress(fraction, bar = 'progress') {
  const el = $(bar);
  el.hidden = fraction === null;
  if (fraction !== null) el.value = fraction;
}

// ---- the engine's section -----------------------------------------------------------------------

export function showEngineReport(text, getters) {
  $('engine-report').textContent = text;
  const table = $('getters');
  table.textContent = '';
  for (const [k, v] of Object.entries(getters || {})) {
    const tr = document.createElement('tr');
    const name = document.createElement('td');
    const value = document.createElement('td');
    name.textContent = k;
    value.textContent = k === 'core_radius' ? String(v) : fmt(v);
    tr.append(name, value);
    table.append(tr);
  }
}

export function setupStart(length, start) {
  $('position').max = String(Math.max(0, length - 1));
  showStartValue(start);
}

export function showStartValue(start) {
  $('position').value = String(start);
}

export function startValue() {
  return Number($('position').value);
}

export function showStartText(start, count, length) {
  let text = `start ${fmt(start)} of ${fmt(length)} · vertices ${fmt(start)}–${fmt(start + count - 1)}`;
  if (start + count > length) text += ' (wraps)';
  $('start-shown').textContent = text;
}

export function speed() {
  return Number($('speed').value || 0);
}

export function showPlaying(playing) {
  $('play').textContent = playing ? 'pause' : 'play';
}

// ---- the spiral's section -----------------------------------------------------------------------

// null: every base (up to the page's limit); else the count asked for, within helixgen's 32 bits.
export function spiralCount() {
  const asked = $('spiral-count').value.trim();
  return asked === '' ? null : Math.min(2147483647, Math.max(0, Math.floor(Number(asked) || 0)));
}

export function showSpiralCount(count) {
  $('spiral-count').value = count === null ? '' : String(count);
}

export function showSpiralReport(text) {
  $('spiral-report').textContent = text;
}

// While a spiral is made: the bar shows how far it is, and cancel stops it.
export function showSpiralRunning(on) {
  $('spiral-cancel').disabled = !on;
  $('spiral-run').textContent = on ? 'compute anew' : 'compute';
}

export function enableSaveCsv(on) {
  $('save-csv').disabled = !on;
}

// ---- go to a base -------------------------------------------------------------------------------

// The position asked for, or null when the field holds no whole number of at least 0.
export function gotoPosition() {
  const text = $('goto-position').value.trim();
  if (!/^\d+$/.test(text)) return null;
  return Number(text);
}

// The field's text as typed: record:position, a record's name or a base index, read by the router.
export function gotoText() {
  return $('goto-position').value.trim();
}

// max: the last position there is, or null when the view has no bases to go to. (The field has no
// max of its own: the browser would refuse a number past it without a word.)
export function showGotoLimit(max) {
  $('goto-position').placeholder = max === null ? '' : `0 to ${fmt(max)}`;
  $('goto-position').disabled = max === null;
  $('goto-run').disabled = max === null;
}

// ---- events -------------------------------------------------------------------------------------

// handlers: {openFile(file), tab(name), style(), play(), step(direction), position(value),
//  spiralRun(), spiralCancel(), saveCsv(), savePng(scale), goto(position), resetView()}
export function connect(h) {
  for (const id of ['file', 'fasta-file']) {
    $(id).addEventListener('change', (e) => {
      const f = e.target.files && e.target.files[0];
      if (f) h.openFile(f);
    });
  }
  for (const t of ['engine', 'spiral']) {
    $(`tab-${t}`).addEventListener('change', () => { chosenTab = t; h.tab(t); });
  }
  for (const id of ['show-points', 'show-lines', 'show-strand1', 'show-strand2']) {
    $(id).addEventListener('change', () => h.style());
  }
  $('point-size').addEventListener('input', () => { showSize(); h.style(); });
  $('size-by-dimension').addEventListener('change', () => h.style());
  $('play').addEventListener('click', () => h.play());
  $('step').addEventListener('click', () => h.step(1));
  $('step-back').addEventListener('click', () => h.step(-1));
  $('position').addEventListener('input', () => h.position(startValue()));
  $('spiral-run').addEventListener('click', () => h.spiralRun());
  $('spiral-cancel').addEventListener('click', () => h.spiralCancel());
  $('save-csv').addEventListener('click', () => h.saveCsv());
  $('save-png').addEventListener('click', () => h.savePng(1));
  $('save-png-2x').addEventListener('click', () => h.savePng(2));
  $('reset-view').addEventListener('click', () => h.resetView());
  $('goto').addEventListener('submit', (e) => {
    e.preventDefault();
    h.goto(gotoText());
  });

  const drop = $('drop');
  let dragDepth = 0;
  window.addEventListener('dragenter', (e) => { e.preventDefault(); dragDepth++; drop.hidden = false; });
  window.addEventListener('dragover', (e) => { e.preventDefault(); });
  window.addEventListener('dragleave', () => { if (--dragDepth <= 0) { dragDepth = 0; drop.hidden = true; } });
  window.addEventListener('drop', (e) => {
    e.preventDefault();
    dragDepth = 0;
    drop.hidden = true;
    const f = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
    if (f) h.openFile(f);
  });
}
