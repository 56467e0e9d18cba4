// The two programs' CSV files as their declarations give them (generator/spiral_csv_columns.txt,
// host/frames_csv_columns.txt): one column a line, its name, printf conversion and value.
import { readFileSync } from 'node:fs';

function columns(path) {
  const text = readFileSync(new URL(path, import.meta.url), 'utf8');
  return [...text.matchAll(/^([a-z_]+)\s+(\S+)\s+(\S+)\s*$/gm)].map(([, name, form, value]) => ({ name, form, value }));
}

export const SPIRAL_COLUMNS = columns('../../generator/spiral_csv_columns.txt');
export const FRAMES_COLUMNS = columns('../../host/frames_csv_columns.txt');
export const SPIRAL_HEADER = SPIRAL_COLUMNS.map((c) => c.name).join(',');
export const FRAMES_HEADER = FRAMES_COLUMNS.map((c) => c.name).join(',');
