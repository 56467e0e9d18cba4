"""velkor_host --table on real genomes: each column against what velkor_host prints for the
genome alone, the ways a genome is read, the genomes that cannot be read, and JSON lines.

Run by ctest with VELKOR_HOST_PATH, HELIX_EXAMPLE_GENOMES, HELIX_SOURCE_DIR and TABLE_SCRATCH (a
folder of the test's own) set.
"""

import gzip
import json
import os
import re
import shutil
import subprocess
import unittest

from genome_rows import FIVE, HOST, example, plain_copy, run_host, table_rows

SCRATCH = os.environ["TABLE_SCRATCH"]
DOCS = os.path.join(os.environ["HELIX_SOURCE_DIR"], "docs", "workflow.md")

# Each column and the line of velkor_host's own output it must equal, written from the report's
# formats (the figure is the text the format's conversion printed).
REPORT_LINES = [
    ("length", r"Velkor initialized: (\S+) bases \(TRUE 100% FASTA-GENERATED\)"),
    ("points_per_frame", r"  Points/frame: (\S+)"),
    ("max_cells", r"  Max cells: (\S+)"),
    ("window_size", r"  Window size: (\S+)"),
    ("core_radius", r"  Core radius: (\S+)"),
    ("strand_separation", r"  Strand separation: (\S+)"),
    ("geometries", r"  Geometries: (\S+)"),
    ("melting_temp", r"  Melting temp: (\S+)°C"),
    ("free_energy", r"  Free energy: (\S+) kcal/mol"),
    ("get_genome_length", r"genome_length: (\S+)"),
    ("get_points_per_frame", r"points_per_frame: (\S+)"),
    ("get_max_cells", r"max_cells: (\S+)"),
    ("get_core_radius", r"core_radius: (\S+)"),
]
FIGURES = [column for column, _ in REPORT_LINES]
COLUMNS = ["file", "name"] + FIGURES + ["error"]


def first_header(path):
    with open(path, "rb") as file:
        for line in file:
            if line.startswith(b">"):
                return line[1:].rstrip(b"\r\n").decode()
    return ""


def host_figures(path):
    """What velkor_host prints for path alone, as the columns' figures."""
    status, out, err = run_host([path])
    assert status == 0, err
    figures = {}
    for column, pattern in REPORT_LINES:
        found = re.findall("^" + pattern + "$", out, re.MULTILINE)
        assert len(found) == 1, "%s: %r in\n%s" % (column, pattern, out)
        figures[column] = found[0]
    return figures


def scratch(name):
    folder = os.path.join(SCRATCH, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


class ColumnsMatchTheReport(unittest.TestCase):
    def test_the_docs_table_names_every_column_in_order(self):
        with open(DOCS, encoding="utf-8") as file:
            section = file.read().split("## The table", 1)[1].split("\n## ", 1)[0]
        documented = re.findall(r"^\| `(\w+)` \|", section, re.MULTILINE)
        status, out, _ = run_host(["--table", os.path.join(SCRATCH, "missing.fasta")])
        self.assertEqual(1, status)
        self.assertEqual(out.splitlines()[0].split("\t"), documented)
        self.assertEqual(COLUMNS, documented)

    def test_five_genomes_in_one_process(self):
        folder = os.path.join(SCRATCH, "plain")
        os.makedirs(folder, exist_ok=True)
        paths = [plain_copy(name, folder) for name in FIVE]
        status, out, err = run_host(["--table"] + paths)
        self.assertEqual((0, ""), (status, err))
        self.assertEqual("\t".join(COLUMNS), out.splitlines()[0])
        rows = table_rows(out)
        self.assertEqual(paths, [row["file"] for row in rows])
        for path, row in zip(paths, rows):
            with self.subTest(genome=os.path.basename(path)):
                expected = dict(host_figures(path), file=path, name=first_header(path), error="")
                self.assertEqual(expected, row)

    def test_four_genomes_in_one_file(self):
        # The engine joins the records: the name is the first one's, the length all of theirs.
        path = plain_copy("staphylococcus_four", os.path.join(SCRATCH, "plain"))
        status, out, _ = run_host(["--table", path])
        row = table_rows(out)[0]
        self.assertEqual(0, status)
        self.assertEqual(first_header(path), row["name"])
        self.assertEqual(host_figures(path), {column: row[column] for column in FIGURES})


class WaysIn(unittest.TestCase):
    """A genome gives the same figures however it arrives."""

    def test_gzip_stdin_and_pipes(self):
        plain = plain_copy("hpylori_g27", os.path.join(SCRATCH, "plain"))
        packed = example("hpylori_g27")
        expected = host_figures(plain)
        cases = [
            ("plain file", ["--table", plain], None),
            ("gzip file", ["--table", packed], None),
            ("plain on standard input", ["--table", "-"], plain),
            ("gzip on standard input", ["--table", "-"], packed),
        ]
        for label, args, stdin_path in cases:
            with self.subTest(label):
                if stdin_path is None:
                    status, out, err = run_host(args)
                else:
                    with open(stdin_path, "rb") as stdin:
                        status, out, err = run_host(args, stdin=stdin)
                row = table_rows(out)[0]
                self.assertEqual((0, ""), (status, err))
                self.assertEqual(args[-1], row["file"])
                self.assertEqual(first_header(plain), row["name"])
                self.assertEqual(expected, {column: row[column] for column in FIGURES})

    def test_each_compression_the_engine_refuses(self):
        # The magic bytes and the program of each; a compressor that is not installed is left out.
        plain = plain_copy("hpylori_g27", os.path.join(SCRATCH, "plain"))
        folder = scratch("compressed")
        expected = host_figures(plain)
        for program, ending in (("bzip2", "bz2"), ("xz", "xz"), ("zstd", "zst")):
            if shutil.which(program) is None:
                continue
            with self.subTest(program):
                packed = os.path.join(folder, "g27.fasta." + ending)
                with open(plain, "rb") as source, open(packed, "wb") as target:
                    subprocess.run([program, "-c"], stdin=source, stdout=target, check=True)
                status, out, err = run_host(["--table", packed])
                self.assertEqual((0, ""), (status, err))
                self.assertEqual(expected, {column: table_rows(out)[0][column] for column in FIGURES})

    def test_a_pipe_named_as_a_file(self):
        # bash's <(zcat ...) names a pipe that can be read once; the row still has its name.
        plain = plain_copy("hpylori_g27", os.path.join(SCRATCH, "plain"))
        run = subprocess.run(["bash", "-c", '"$0" --table <(zcat "$1")', HOST, example("hpylori_g27")],
                             capture_output=True, check=False, timeout=120)
        row = table_rows(run.stdout.decode())[0]
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertEqual(first_header(plain), row["name"])
        self.assertEqual(host_figures(plain), {column: row[column] for column in FIGURES})


class GenomesThatCannotBeRead(unittest.TestCase):
    def test_each_gets_a_row_with_its_error_and_the_others_are_complete(self):
        folder = scratch("bad")
        good = plain_copy("hpylori_g27", os.path.join(SCRATCH, "plain"))
        with open(example("saureus_col"), "rb") as file:
            truncated = file.read()[:100000]
        files = {
            "cut.fasta.gz": truncated,
            "no_sequence.fasta": b"just a line of text\n",
            "header_only.fasta": b">nothing below\n",
        }
        for name, content in files.items():
            with open(os.path.join(folder, name), "wb") as file:
                file.write(content)
        bad = {
            os.path.join(folder, "missing.fasta"): "Cannot open %s",
            os.path.join(folder, "cut.fasta.gz"): "Cannot decompress %s (gzip): gzip: stdin: unexpected end of file",
            os.path.join(folder, "no_sequence.fasta"): "No sequence data in %s",
            os.path.join(folder, "header_only.fasta"): "No sequence data in %s",
            folder: "Cannot read %s",
        }
        order = [good] + list(bad) + [good]
        status, out, err = run_host(["--table"] + order)
        rows = table_rows(out)
        self.assertEqual(1, status)
        self.assertEqual(order, [row["file"] for row in rows])
        for row in (rows[0], rows[-1]):
            self.assertEqual(dict(host_figures(good), file=good, name=first_header(good), error=""), row)
        for row in rows[1:-1]:
            with self.subTest(file=row["file"]):
                self.assertEqual(bad[row["file"]] % row["file"], row["error"])
                self.assertEqual([""] * len(FIGURES), [row[column] for column in FIGURES])
        self.assertEqual(["Error: " + bad[path] % path for path in bad], err.splitlines())

    def test_standard_input_is_read_once(self):
        good = plain_copy("hpylori_g27", os.path.join(SCRATCH, "plain"))
        with open(good, "rb") as stdin:
            status, out, _ = run_host(["--table", "-", "-"], stdin=stdin)
        rows = table_rows(out)
        self.assertEqual(1, status)
        self.assertEqual(["", "Standard input was read by an earlier -"], [row["error"] for row in rows])

    def test_a_full_disk_under_standard_output(self):
        good = plain_copy("hpylori_g27", os.path.join(SCRATCH, "plain"))
        with open("/dev/full", "wb") as full:
            run = subprocess.run([HOST, "--table", good, good], stdout=full, capture_output=False,
                                 stderr=subprocess.PIPE, check=False, timeout=120)
        self.assertEqual(1, run.returncode)
        self.assertEqual(b"Error: Cannot write to standard output\n", run.stderr)

    def test_a_bad_command_line(self):
        for args in (["--table"], ["--table", "--json"], ["--table", "--json", "--"]):
            with self.subTest(args=args):
                status, out, err = run_host(args)
                self.assertEqual((2, ""), (status, out))
                self.assertTrue(err.startswith("Usage: velkor_host"), err)


class JsonLines(unittest.TestCase):
    def test_each_line_holds_the_rows_text(self):
        folder = scratch("json")
        good = plain_copy("saureus_col", os.path.join(SCRATCH, "plain"))
        odd = os.path.join(folder, "odd\tname.fasta")
        with open(odd, "wb") as file:
            file.write(b'>tab\there, "quoted" back\\slash\r\nACGT\n')
        files = [good, odd, os.path.join(folder, "missing.fasta")]
        tsv = run_host(["--table"] + files)
        jsonl = run_host(["--table", "--json"] + files)
        self.assertEqual((1, 1), (tsv[0], jsonl[0]))
        objects = [json.loads(line, parse_float=str, parse_int=str) for line in jsonl[1].splitlines()]
        self.assertEqual([COLUMNS] * 3, [list(obj) for obj in objects])
        # TSV writes tab, line ends and backslash as \t, \r, \n, \\; JSON as JSON does.
        self.assertEqual(odd.replace("\t", "\\t"), table_rows(tsv[1])[1]["file"])
        self.assertEqual('tab\\there, "quoted" back\\\\slash', table_rows(tsv[1])[1]["name"])
        self.assertEqual(odd, objects[1]["file"])
        self.assertEqual('tab\there, "quoted" back\\slash', objects[1]["name"])
        for tsv_row, obj in zip(table_rows(tsv[1]), objects):
            with self.subTest(file=obj["file"]):
                failed = obj["error"] is not None
                self.assertEqual(tsv_row["error"], obj["error"] or "")
                for column in FIGURES:
                    self.assertEqual(None if failed else tsv_row[column], obj[column])
        self.assertIsNone(objects[2]["length"])


if __name__ == "__main__":
    unittest.main()
