"""Every description of the 48-byte FrameVertex record outside the public header, held to the
header's own sizeof and offsetof (vertex_offsets, a C program built against velkor.h, whose
fields engine/frame_vertex_fields.txt declares): the Python package's ctypes structure and numpy
dtype (read from that declaration), the npm package's vertex_layout.js (made from it by CMake;
the page draws by it), the file the built package ships and its TypeScript declarations. And the
Python package's exports against engine/velkor_exports.txt, the library's one list of them.

Run by ctest with PYTHONPATH at the binding and VERTEX_OFFSETS (the C program), HELIX_SOURCE_DIR,
VERTEX_LAYOUT_DIR (where CMake made vertex_layout.js and .d.ts) and NPM_STAGE (the npm package's
folder in the build tree; checked when it has been built) set.
"""

import ctypes
import json
import os
import re
import shutil
import subprocess
import unittest

from velkor import _library, _record

SOURCE = os.environ["HELIX_SOURCE_DIR"]
LAYOUT_DIR = os.environ["VERTEX_LAYOUT_DIR"]
NPM_STAGE = os.environ.get("NPM_STAGE", "")

# Element types as each description names them; the page reads a char as its byte.
CTYPES_KINDS = {ctypes.c_float: "float32", ctypes.c_int32: "int32", ctypes.c_char: "char",
                ctypes.c_uint8: "uint8"}
NUMPY_KINDS = {"f4": "float32", "i4": "int32", "S1": "char", "u1": "uint8"}
JS_KINDS = {"float32": "float32", "int32": "int32", "uint8": "uint8"}
JS_BYTES = {"float32": 4, "int32": 4, "uint8": 1}


def header_layout():
    """(record size, [(field, offset, size, element type)]) as the C compiler lays out velkor.h."""
    lines = subprocess.run([os.environ["VERTEX_OFFSETS"]], capture_output=True, text=True,
                           check=True).stdout.splitlines()
    name, size = lines[0].split()
    assert name == "FrameVertex", lines[0]
    fields = []
    for line in lines[1:]:
        field, offset, field_size, kind = line.split()
        fields.append((field, int(offset), int(field_size), kind))
    return int(size), fields


def js_layout(path):
    """What vertex_layout.js exports, read by node."""
    script = ("const m = await import(process.argv[1]);\n"
              "console.log(JSON.stringify(Object.fromEntries(Object.entries(m))));\n")
    run = subprocess.run(["node", "--input-type=module", "-e", script, "file://" + os.path.abspath(path)],
                         capture_output=True, text=True, check=True)
    return json.loads(run.stdout)


class RecordLayout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.size, cls.fields = header_layout()

    def test_the_header_has_no_gaps(self):
        self.assertEqual(48, self.size)  # the record's size is the library's interface
        end = 0
        for name, offset, size, _ in self.fields:
            self.assertEqual(end, offset, name)
            end = offset + size
        self.assertEqual(self.size, end)

    def test_python_ctypes(self):
        self.assertEqual(self.size, ctypes.sizeof(_record.FrameVertex))
        described = []
        rows = zip(_record.FRAME_VERTEX_LAYOUT, _record.FRAME_VERTEX_FIELDS)
        for (name, offset, size), (_, kind, _) in rows:
            field = getattr(_record._VertexFields, name)
            described.append((name, field.offset, field.size, CTYPES_KINDS[kind[0]]))
            self.assertEqual((offset, size), (field.offset, field.size), name)
        self.assertEqual(self.fields, described)
        self.assertEqual([name for name, _, _, _ in self.fields],
                         [name for name, _ in _record.FrameVertex._fields_])

    def test_python_numpy(self):
        try:
            import numpy  # noqa: F401
        except ImportError:
            self.skipTest("numpy is not installed")
        dtype = _record.vertex_dtype()
        self.assertEqual(self.size, dtype.itemsize)
        described = []
        for name in dtype.names:
            field, offset = dtype.fields[name][:2]
            element = field.base
            described.append((name, offset, field.itemsize, NUMPY_KINDS[element.str.lstrip("<>=|")]))
        self.assertEqual(self.fields, described)

    def check_js(self, path):
        layout = js_layout(path)
        self.assertEqual(self.size, layout["VERTEX_BYTES"])
        self.assertEqual(self.size // 4, layout["VERTEX_WORDS"])
        described = [(name, f["offset"], f["count"] * JS_BYTES[f["type"]], JS_KINDS[f["type"]])
                     for name, f in layout["VERTEX_FIELDS"].items()]
        expected = [(name, offset, size, "uint8" if kind == "char" else kind)
                    for name, offset, size, kind in self.fields]
        self.assertEqual(expected, described)
        offsets = {name: offset for name, offset, _, _ in self.fields}
        cases = [
            # exported index, unit in bytes, the field it points at
            ("POSITION_WORD", 4, "x"), ("COLOR_WORD", 4, "color"), ("DIMENSION_WORD", 4, "dimension"),
            ("TRANSITION_WORD", 4, "transition_row"), ("BASE_BYTE", 1, "base"),
            ("TETRAMER_BYTE", 1, "tetramer"),
        ]
        for index, unit, field in cases:
            with self.subTest(index=index):
                self.assertEqual(offsets[field], layout[index] * unit)

    @unittest.skipUnless(shutil.which("node"), "node is not installed")
    def test_the_npm_packages_made_vertex_layout_js(self):
        self.check_js(os.path.join(LAYOUT_DIR, "vertex_layout.js"))

    def test_the_npm_packages_typescript_names_every_field(self):
        with open(os.path.join(LAYOUT_DIR, "vertex_layout.d.ts"), encoding="utf-8") as file:
            text = file.read()
        block = re.search(r"VERTEX_FIELDS: Readonly<\{(.*?)\}>", text, re.S)
        self.assertIsNotNone(block, "VERTEX_FIELDS in vertex_layout.d.ts")
        self.assertEqual([name for name, _, _, _ in self.fields],
                         re.findall(r"^\s*([a-z_]+): VertexField;", block.group(1), re.M))

    @unittest.skipUnless(shutil.which("node") and os.path.isfile(os.path.join(NPM_STAGE, "vertex_layout.js")),
                         "the npm package is not built")
    def test_the_built_npm_packages_vertex_layout_js(self):
        self.check_js(os.path.join(NPM_STAGE, "vertex_layout.js"))


class Exports(unittest.TestCase):
    def test_the_python_package_binds_the_librarys_list(self):
        with open(os.path.join(SOURCE, "engine", "velkor_exports.txt"), encoding="utf-8") as file:
            listed = [line.strip() for line in file if line.strip() and not line.startswith("#")]
        self.assertEqual(7, len(listed))
        self.assertEqual(listed, [name for name, _, _ in _library.EXPORTS])


if __name__ == "__main__":
    unittest.main()
