// What the page holds: the genome opened last (its file, for the tabs to run it again), what each
// tab made of it, and the state the tests read. Each load takes a new generation; work of an older
// one finds it stale and stops.

export const state = {
  ready: false, loading: false, kind: null, name: null, points: 0, perStrand: [0, 0],
  frames: 0, error: null, loadMs: 0, pickReady: false, progress: 0,
  engine: null,   // the engine's reply for the genome held
  drawnStart: -1, playing: false, frameMs: 0,
  spiral: null,   // {count, length, statistics, stdout, generateMs, ...} of the spiral shown
  shown: null,    // {name, view: 'engine' | 'spiral' | 'csv'} of the picture on screen, or null
};

let generation = 0;
let genome = null;   // {file, key, name}
let fileKey = 0;

// Begins a new load of name; returns its generation.
export function begin(name) {
  Object.assign(state, { ready: false, loading: true, error: null, name, kind: null, points: 0,
    perStrand: [0, 0], frames: 0, pickReady: false, progress: 0 });
  return ++generation;
}

export function current(gen) {
  return gen === generation;
}

export function holdGenome(file, name) {
  genome = { file, key: ++fileKey, name };
  state.engine = null;
  state.spiral = null;
  return genome;
}

export function dropGenome() {
  genome = null;
}

export function heldGenome() {
  return genome;
}

// The file name without its last known extension: the stem of saved files.
const STEM_EXTENSIONS = /\.(fasta|fa|fna|ffn|faa|frn|fas|seq|txt|csv)$/i;
export function fileStem(name) {
  const stem = (name || '').replace(STEM_EXTENSIONS, '');
  return stem || 'genome';
}

// The name Save CSV gives the spiral of genome name: the name without one FASTA extension, then
// '.spiral.csv'.
export function spiralCsvName(name) {
  const stem = (name || '').replace(/\.(fasta|fa|fna|ffn|faa|frn|fas|seq|txt)$/i, '');
  return `${stem || 'genome'}.spiral.csv`;
}
