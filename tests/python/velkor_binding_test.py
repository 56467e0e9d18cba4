"""The Python binding (bindings/python/velkor.py) against the built library and velkor_host.

Run by ctest with PYTHONPATH at the binding and these variables set: VELKOR_LIBRARY_FILE (the
built library), VELKOR_HOST_FILE (the built host), VELKOR_LAMBDA_FASTA, VELKOR_FIXTURES and
VELKOR_SCRATCH (a folder of the test's own).
"""

import csv
import ctypes
import os
import shutil
import subprocess
import unittest

import velkor

LIBRARY = os.environ["VELKOR_LIBRARY_FILE"]
HOST = os.environ["VELKOR_HOST_FILE"]
LAMBDA = os.environ["VELKOR_LAMBDA_FASTA"]
FIXTURES = os.environ["VELKOR_FIXTURES"]
SCRATCH = os.environ["VELKOR_SCRATCH"]

INT32_MAX = 2**31 - 1


def open_engine(fasta=LAMBDA, library=LIBRARY):
    return velkor.Engine(fasta, library=library)


class FrameVertexLayout(unittest.TestCase):
    def test_size_and_every_offset(self):
        self.assertEqual(48, ctypes.sizeof(velkor.FrameVertex))
        cases = [
            ("x", 0, 4), ("y", 4, 4), ("z", 8, 4), ("color", 12, 12), ("dimension", 24, 4),
            ("base", 28, 1), ("tetramer", 29, 1), ("padding", 30, 2), ("transition_row", 32, 16),
        ]
        self.assertEqual([name for name, _, _ in cases], [name for name, _ in velkor.FrameVertex._fields_])
        for name, offset, size in cases:
            with self.subTest(field=name):
                field = getattr(velkor.FrameVertex, name)
                self.assertEqual(offset, field.offset)
                self.assertEqual(size, field.size)


class Declarations(unittest.TestCase):
    def test_every_export_has_its_types(self):
        vertex_pointer = ctypes.POINTER(velkor.FrameVertex)
        cases = [
            ("init_engine", ctypes.c_int32, [ctypes.c_char_p]),
            ("get_frame_data", ctypes.c_int32, [ctypes.c_int32, ctypes.c_int32, vertex_pointer, vertex_pointer]),
            ("get_genome_length", ctypes.c_int32, []),
            ("get_points_per_frame", ctypes.c_int32, []),
            ("get_max_cells", ctypes.c_int32, []),
            ("get_core_radius", ctypes.c_double, []),
            ("cleanup_engine", None, []),
        ]
        library = velkor.load_library(LIBRARY)
        for name, restype, argtypes in cases:
            with self.subTest(export=name):
                function = getattr(library, name)
                self.assertIs(restype, function.restype)
                self.assertEqual(argtypes, list(function.argtypes))

    def test_library_choice(self):
        saved = os.environ.pop("VELKOR_LIBRARY", None)
        try:
            with self.assertRaisesRegex(velkor.VelkorError, "/no/such/libvelkor.so"):
                velkor.load_library("/no/such/libvelkor.so")
            os.environ["VELKOR_LIBRARY"] = "/no/such/from-env/libvelkor.so"
            with self.assertRaisesRegex(velkor.VelkorError, "/no/such/from-env/libvelkor.so"):
                velkor.load_library()
            os.environ["VELKOR_LIBRARY"] = LIBRARY
            self.assertEqual(LIBRARY, velkor.load_library()._name)
            with self.assertRaisesRegex(velkor.VelkorError, "/no/such/libvelkor.so"):
                velkor.Engine(LAMBDA, library="/no/such/libvelkor.so").open()
        finally:
            os.environ.pop("VELKOR_LIBRARY", None)
            if saved is not None:
                os.environ["VELKOR_LIBRARY"] = saved


class AgainstVelkorHost(unittest.TestCase):
    """The same frames through the binding and through velkor_host, field by field."""

    FRAMES, START, STEP = 3, 0, 100

    @classmethod
    def setUpClass(cls):
        folder = os.path.join(SCRATCH, "host")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        env = dict(os.environ, VELKOR_LIBRARY=LIBRARY)
        run = subprocess.run([HOST, LAMBDA, str(cls.FRAMES), str(cls.START), str(cls.STEP), "frames.csv"],
                             cwd=folder, env=env, capture_output=True, text=True, check=False)
        if run.returncode != 0:
            raise AssertionError("velkor_host failed: " + run.stderr)
        cls.host_lines = run.stdout.splitlines()
        with open(os.path.join(folder, "frames.csv"), newline="") as file:
            cls.rows = list(csv.reader(file))

    def test_getters(self):
        with open_engine() as engine:
            got = [
                "genome_length: %d" % engine.genome_length,
                "points_per_frame: %d" % engine.points_per_frame,
                "max_cells: %d" % engine.max_cells,
                "core_radius: %.17g" % engine.core_radius,
            ]
        self.assertEqual(48502, int(got[0].split()[1]))
        for line in got:
            with self.subTest(getter=line):
                self.assertIn(line, self.host_lines)

    def test_every_field_of_every_vertex(self):
        header = ["frame", "strand", "vertex", "start", "x", "y", "z", "hue", "saturation", "value",
                  "dimension", "base", "tetramer", "trans_a", "trans_c", "trans_g", "trans_t"]
        self.assertEqual(header, self.rows[0])
        with open_engine() as engine:
            count = engine.points_per_frame
            frames = [engine.frame(self.START + f * self.STEP) for f in range(self.FRAMES)]
        self.assertEqual(1 + self.FRAMES * count * 2, len(self.rows))

        row = 1
        for f, strands in enumerate(frames):
            start = self.START + f * self.STEP
            for strand in strands:
                self.assertEqual(count, len(strand))
            for j in range(count):
                for s, strand in enumerate(strands):
                    v = strand[j]
                    floats = [v.x, v.y, v.z, *v.color, *v.transition_row]
                    expected = ([str(f), str(s + 1), str(j), str(start)]
                                + ["%.9g" % value for value in floats[:6]]
                                + [str(v.dimension), v.base.decode("ascii"), str(v.tetramer)]
                                + ["%.9g" % value for value in floats[6:]])
                    if expected != self.rows[row]:
                        self.fail("line %d: binding %s, host %s" % (row + 1, expected, self.rows[row]))
                    row += 1
                # From z on, strand 2 is strand 1 byte for byte, padding included.
                self.assertEqual(bytes(strands[0][j])[8:], bytes(strands[1][j])[8:], "frame %d vertex %d" % (f, j))


class Failures(unittest.TestCase):
    def test_missing_file_raises_and_leaves_no_engine_open(self):
        missing = os.path.join(SCRATCH, "no-such-genome.fasta")
        with self.assertRaisesRegex(velkor.VelkorError, "no-such-genome.fasta"):
            with open_engine(missing):
                self.fail("entered an engine without a genome")
        with self.assertRaises(velkor.VelkorError):
            open_engine(os.path.join(FIXTURES, "no_bases.fasta")).open()
        with open_engine() as engine:
            self.assertEqual(48502, engine.genome_length)

    def test_refused_frames(self):
        with open_engine() as engine:
            count, cells = engine.points_per_frame, engine.max_cells
            last_start = INT32_MAX - count + 1  # the last position is exactly 2,147,483,647
            self.assertEqual(count, len(engine.frame(last_start)[0]))
            cases = [
                ("start -1", -1, 0, velkor.VelkorError),
                ("last position past 2^31 - 1", last_start + 1, 0, velkor.VelkorError),
                ("cell 1, never active", 0, 1, velkor.VelkorError),
                ("cell -1", 0, -1, velkor.VelkorError),
                ("cell max_cells", 0, cells, velkor.VelkorError),
                ("start beyond 32 bits", 2**31, 0, ValueError),
                ("cell beyond 32 bits", 0, 2**32, ValueError),
                ("start not an integer", 1.5, 0, TypeError),
            ]
            for name, start, cell, error in cases:
                with self.subTest(name):
                    with self.assertRaises(error):
                        engine.frame(start, cell=cell)
            self.assertEqual(count, len(engine.frame(0)[1]))  # a refusal changes nothing

    def test_one_engine_at_a_time(self):
        first = open_engine()
        with first:
            with self.assertRaisesRegex(velkor.VelkorError, "another velkor.Engine is open"):
                open_engine(os.path.join(FIXTURES, "tiny.fasta")).open()
            self.assertEqual(48502, first.genome_length)  # the open one is untouched
        with open_engine(os.path.join(FIXTURES, "tiny.fasta")) as second:
            self.assertEqual(12, second.genome_length)

    def test_a_closed_engine_refuses_calls(self):
        engine = open_engine()
        with engine:
            self.assertTrue(engine.is_open)
        self.assertFalse(engine.is_open)
        engine.close()  # twice is fine
        for name, call in [("frame", lambda: engine.frame(0)), ("genome_length", lambda: engine.genome_length),
                           ("points_per_frame", lambda: engine.points_per_frame)]:
            with self.subTest(name):
                with self.assertRaises(velkor.VelkorError):
                    call()
        with engine:  # and it may be opened again
            self.assertEqual(48502, engine.genome_length)


if __name__ == "__main__":
    # The engine's report goes to the process's standard output; keep it apart from the results,
    # which unittest writes to standard error.
    os.makedirs(SCRATCH, exist_ok=True)
    with open(os.path.join(SCRATCH, "engine_stdout.txt"), "wb") as report:
        os.dup2(report.fileno(), 1)
    unittest.main()
