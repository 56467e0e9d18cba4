// Reads an annotation file off the page's thread: decompressed when it is gzip or bgzip, decoded
// whole (GFF3, GenBank or BED), and the sequence it carries, if any, made a FASTA File for the
// page's tabs. Replies { ok, format, features, records, genome: File | null } or { ok: false,
// message, line }.
import { openableFile } from '../io/decompressed_file.js';
import { uncompressedName } from '../io/compression.js';
import { parseAnnotation, carriedRecords, fastaTextOf } from '../io/annotations/open_annotation.js';
import { serveRequests } from './worker_support.js';

const stem = (name) => name.replace(/\.(gff3?|gb|gbk|gbff|genbank|gbf|bed|txt)$/i, '') || 'annotation';

async function read({ file, name }) {
  const t0 = performance.now();
  const opened = await openableFile(file, { name });
  if (opened.failure) return { ok: false, line: 0, message: `${name}: ${opened.failure.message}` };
  const bare = uncompressedName(name) || name;
  const text = await opened.file.text();
  const r = parseAnnotation(bare, text);
  if (!r.ok) return { ok: false, line: r.line, message: r.message };
  const records = carriedRecords(r);
  const fasta = records.length ? (r.fastaText || fastaTextOf(r.sequences)) : '';
  const genome = fasta ? new File([fasta], `${stem(bare)}.fasta`, { type: 'text/plain' }) : null;
  return { ok: true, format: r.format, features: r.features, records, genome,
    parseMs: Math.round(performance.now() - t0) };
}

serveRequests({ read });
