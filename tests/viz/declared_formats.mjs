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

// A value for each conversion, for a line that names none of its own for a column.
const NEUTRAL = { '%c': 'N', '%s': '' };

// One line of the declared columns, without its newline: values[name] for each column values
// names, and a neutral value for the others (a number's is 0).
export function lineOf(columns, values) {
  return columns.map(({ name, form }) => String(name in values ? values[name] : NEUTRAL[form] ?? 0)).join(',');
}

// The data lines of a CSV's text, each an object of its fields named by the text's header line,
// so a test reads a column by its name wherever the file puts it.
export function namedRows(text) {
  const [header, ...lines] = text.split(/\r?\n/).filter((l) => l.length);
  const names = header.split(',');
  return lines.map((l) => {
    const f = l.split(',');
    return Object.fromEntries(names.map((name, k) => [name, f[k]]));
  });
}
