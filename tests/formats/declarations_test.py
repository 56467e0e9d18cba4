"""Every reader and description of the two programs' CSV files against the files' declarations:
the columns the page's reader and the plot script find by name (each a declared column), and the
docs' tables, wherever the docs keep them (the
README or docs/cli.md). The writers and the test fixtures are made from the declarations and are
not checked here. And the two WebAssembly modules' export lists against the helixgen entry file's
definitions and the calls the page and the npm package make.

Run by ctest; node reads the page's module where it is installed.
"""

import ast
import json
import os
import re
import shutil
import subprocess
import unittest

import csv_columns

ROOT = csv_columns.ROOT
DOCS = ("README.md", os.path.join("docs", "cli.md"))


def python_constants(path, names):
    """The string constants named, as a module's top-level assignments give them."""
    with open(path, encoding="utf-8") as file:
        tree = ast.parse(file.read())
    found = {}
    for node in tree.body:
        if isinstance(node, ast.Assign) and len(node.targets) == 1 and isinstance(node.targets[0], ast.Name):
            if node.targets[0].id in names:
                found[node.targets[0].id] = ast.literal_eval(node.value)
    return found


def doc_texts():
    """(file, text) of each docs file there is."""
    texts = []
    for name in DOCS:
        path = os.path.join(ROOT, name)
        if os.path.isfile(path):
            with open(path, encoding="utf-8") as file:
                texts.append((name, file.read()))
    return texts


def column_tables(text):
    """The column names of each Markdown table whose first heading is "Column", as its first
    cells name them (`x`, `y`, `z` names three)."""
    tables = []
    rows = None
    for line in text.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")] if line.startswith("|") else None
        if cells is None:
            rows = None
        elif rows is None:
            if cells[0].lower() == "column":
                rows = []
                tables.append(rows)
        elif not set(cells[0]) <= set("-: "):
            rows.extend(re.findall(r"`([a-z_]+)`", cells[0]))
    return tables


class SpiralCsv(unittest.TestCase):
    def setUp(self):
        self.names = [name for name, _, _ in csv_columns.columns(csv_columns.SPIRAL)]

    def test_the_docs_table_lists_the_declared_columns(self):
        tables = [(name, table) for name, text in doc_texts() for table in column_tables(text)
                  if table and table[0] == self.names[0]]
        self.assertEqual(1, len(tables), "one table of the spiral CSV's columns in %s" % " or ".join(DOCS))
        self.assertEqual(self.names, tables[0][1], tables[0][0])

    def test_the_plot_script_reads_declared_columns(self):
        found = python_constants(os.path.join(ROOT, "tools", "plot_spiral.py"), {"SPIRAL_COLUMNS"})
        self.assertLessEqual(set(found["SPIRAL_COLUMNS"]), set(self.names))


class FramesCsv(unittest.TestCase):
    def test_the_docs_show_the_declared_header(self):
        header = csv_columns.header(csv_columns.FRAMES)
        shown = [line for _, text in doc_texts() for line in text.splitlines() if line.startswith("frame,")]
        self.assertEqual([header], shown, "the frames CSV's header line in %s" % " or ".join(DOCS))

    def test_the_plot_script_reads_declared_columns(self):
        found = python_constants(os.path.join(ROOT, "tools", "plot_spiral.py"), {"FRAMES_COLUMNS"})
        names = [name for name, _, _ in csv_columns.columns(csv_columns.FRAMES)]
        self.assertLessEqual(set(found["FRAMES_COLUMNS"]), set(names))

    # The record's bytes that hold no value of their own, which the file leaves out.
    UNPRINTED = {"padding"}

    def test_every_field_of_the_record_is_printed_element_by_element(self):
        # The file is velkor_host's record of each vertex, which the binders' tests hold every
        # field to: a field of the record's declaration needs its columns here.
        expected = []
        for name, count in csv_columns.vertex_fields():
            if name not in self.UNPRINTED:
                expected.extend([(name, None)] if count == 1 else [(name, k) for k in range(count)])
        self.assertEqual(expected, csv_columns.record_elements(csv_columns.FRAMES))


@unittest.skipUnless(shutil.which("node"), "node is not installed")
class PageReader(unittest.TestCase):
    def test_the_page_reads_declared_columns_and_knows_the_declared_headers(self):
        script = ("const m = await import(process.argv[1]);\n"
                  "const kind = (h) => m.headerKind(new TextEncoder().encode(h));\n"
                  "console.log(JSON.stringify({spiral: m.SPIRAL_COLUMNS, frames: m.FRAMES_COLUMNS,\n"
                  "  kinds: [kind(process.argv[2]), kind(process.argv[3])]}));\n")
        module = None
        for folder, _, files in os.walk(os.path.join(ROOT, "viewer", "js")):
            if "csv.js" in files:
                module = os.path.join(folder, "csv.js")
        self.assertIsNotNone(module, "the page's csv.js")
        spiral, frames = csv_columns.header(csv_columns.SPIRAL), csv_columns.header(csv_columns.FRAMES)
        run = subprocess.run(["node", "--input-type=module", "-e", script, "file://" + module, spiral, frames],
                             capture_output=True, text=True, check=True)
        found = json.loads(run.stdout)
        self.assertLessEqual(set(found["spiral"]), set(spiral.split(",")))
        self.assertLessEqual(set(found["frames"]), set(frames.split(",")))
        self.assertEqual(["spiral", "frames"], found["kinds"])


class VertexRecord(unittest.TestCase):
    README = os.path.join("bindings", "npm", "README.md")

    def test_the_npm_readmes_table_names_the_declared_fields_in_order(self):
        with open(os.path.join(ROOT, self.README), encoding="utf-8") as file:
            lines = file.read().splitlines()
        named, heading = [], None
        for line in lines:
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")] if line.startswith("|") else None
            if cells is None:
                heading = None
            elif heading is None:
                heading = cells if "field" in cells else None
            elif not set(cells[0]) <= set("-: "):
                named.extend(re.findall(r"`([a-z_]+)`", cells[heading.index("field")]))
        self.assertEqual([name for name, _ in csv_columns.vertex_fields()], named, self.README)


def listed_names(path):
    """The names of an export list, one a line, comments left out."""
    with open(path, encoding="utf-8") as file:
        return [line.strip() for line in file if line.strip() and not line.startswith("#")]


def module_calls():
    """{name: [files]} of every module export the page and the npm package call (module._name())."""
    calls = {}
    for top in (os.path.join(ROOT, "viewer", "js"), os.path.join(ROOT, "bindings", "npm")):
        for folder, _, files in os.walk(top):
            for name in sorted(files):
                if name.endswith(".js"):
                    with open(os.path.join(folder, name), encoding="utf-8") as file:
                        for called in re.findall(r"\._([a-z_0-9]+)\(", file.read()):
                            calls.setdefault(called, []).append(name)
    return calls


class WebAssemblyModules(unittest.TestCase):
    ALLOCATOR = {"malloc", "free"}  # linked into both modules beside their lists

    def setUp(self):
        self.helixgen = listed_names(os.path.join(ROOT, "viewer", "wasm", "helixgen_exports.txt"))
        self.velkor = listed_names(os.path.join(ROOT, "engine", "velkor_exports.txt"))

    def test_the_helixgen_list_names_the_entry_files_functions(self):
        with open(os.path.join(ROOT, "viewer", "wasm", "helixgen_module.cpp"), encoding="utf-8") as file:
            defined = re.findall(r"^[A-Za-z].*?\b(helix_[a-z_]+)\(", file.read(), re.M)
        self.assertEqual(defined, self.helixgen)

    def test_every_call_is_to_a_listed_export(self):
        exported = set(self.helixgen) | set(self.velkor) | self.ALLOCATOR
        unlisted = {name: files for name, files in module_calls().items() if name not in exported}
        self.assertEqual({}, unlisted)


if __name__ == "__main__":
    unittest.main()
