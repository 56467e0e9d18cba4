// The one "Colour by" choice of the spiral: geometry (the points' own colours) unless another
// colouring is chosen. Colourings are entries of a registry that other modules add to (feature
// type and strand from an annotation, composition tracks, …); this module owns the control, asks
// the chosen entry for each strand's colours, and hands its legend to the legend.
//
// An entry: { label, available() -> bool, colours(strand, set) -> Uint8Array rgb (3 per point)
// or null, legend() -> legend lines (see legend.js) }. strand is the cloud's strand as csv.js
// gives it (count, index: the base index of each point, or null when point i is base i).
import { cloudData, recolourCloud, cloudCodes } from './cloud_view.js';
import { drawLegend, drawLegendLines } from './legend.js';

const GEOMETRY = 'geometry';
const entries = new Map([[GEOMETRY, { label: 'geometry', available: () => true, colours: () => null, legend: null }]]);
const select = document.getElementById('colour-by');
let chosen = GEOMETRY;

// Adds (or replaces) the colouring id; the control lists it while it is available.
export function addColouring(id, entry) {
  entries.set(id, entry);
  refreshChoices();
}

export function chosenColouring() {
  return chosen;
}

// Every colouring registered, available now or not: their ids.
export function knownColourings() {
  return [...entries.keys()];
}

// The label of colouring id (its id when there is none such).
export function colouringLabel(id) {
  return entries.has(id) ? entries.get(id).label : id;
}

// The colourings the control offers now: [{id, label}].
export function colouringChoices() {
  return [...entries].filter(([, e]) => e.available()).map(([id, e]) => ({ id, label: e.label }));
}

// Chooses colouring id (geometry when it is not available) and colours the spiral shown by it.
export function chooseColouring(id) {
  chosen = entries.has(id) && entries.get(id).available() ? id : GEOMETRY;
  if (select) select.value = chosen;
  applyColouring();
  return chosen;
}

// Lists the available colourings again (an entry became available or went); a chosen one that
// went falls back to geometry.
export function refreshChoices() {
  if (select) {
    select.textContent = '';
    for (const { id, label } of colouringChoices()) select.append(new Option(label, id));
  }
  if (!entries.get(chosen).available()) chosen = GEOMETRY;
  if (select) select.value = chosen;
}

// Colours the spiral shown by the colouring chosen, and draws its legend; nothing when no spiral
// is shown (the engine's frames keep their own colours).
export function applyColouring() {
  const data = cloudData();
  if (!data || data.kind !== 'spiral') return;
  const entry = entries.get(chosen);
  const rgbs = chosen === GEOMETRY ? null : data.strands.map((s, k) => entry.colours(s, k));
  recolourCloud(rgbs && rgbs.every(Boolean) ? rgbs : null);
  if (chosen === GEOMETRY || !rgbs.every(Boolean)) {
    const { kind, codes, count } = cloudCodes();
    drawLegend(kind, codes, count);
  } else {
    drawLegendLines(entry.legend());
  }
}

if (select) select.addEventListener('change', () => chooseColouring(select.value));
refreshChoices();
