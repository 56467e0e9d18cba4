"""The Python package (bindings/python/velkor) against the built library and velkor_host.

Run by ctest with PYTHONPATH at the binding and these variables set: VELKOR_LIBRARY_PATH (the
built library), VELKOR_HOST_PATH (the built host), HELIX_LAMBDA_FASTA, VELKOR_FIXTURES,
VELKOR_SCRATCH (a folder of the test's own) and HELIX_VERSION (the project's version). numpy is
not needed here: velkor_numpy_test.py tests the arrays.
"""

import csv
import ctypes
import os
import shutil
import subprocess
import sys
import threading
import unittest

import velkor
from host_frames import run_host

LIBRARY = os.environ["VELKOR_LIBRARY_PATH"]
HOST = os.environ["VELKOR_HOST_PATH"]
LAMBDA = os.environ["HELIX_LAMBDA_FASTA"]
FIXTURES = os.environ["VELKOR_FIXTURES"]
SCRATCH = os.environ["VELKOR_SCRATCH"]
VERSION = os.environ["HELIX_VERSION"]

INT32_MAX = 2**31 - 1


def open_engine(fasta=LAMBDA, library=LIBRARY, **options):
    return velkor.Engine(fasta, library=library, **options)


def run_python(script):
    """Runs script in a fresh interpreter with this one's environment; (stdout, stderr) as bytes."""
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, check=False, timeout=120)
    if run.returncode != 0:
        raise AssertionError("the script failed:\n" + run.stderr.decode(errors="replace"))
    return run.stdout, run.stderr


def host_getter_lines(engine):
    """The four lines velkor_host prints after the engine's report."""
    return ("genome_length: %d\npoints_per_frame: %d\nmax_cells: %d\ncore_radius: %.17g\n"
            % (engine.genome_length, engine.points_per_frame, engine.max_cells, engine.core_radius))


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
        stdout, frames_csv = run_host(HOST, LIBRARY, LAMBDA, os.path.join(SCRATCH, "host"), cls.FRAMES,
                                      cls.START, cls.STEP)
        cls.host_out = stdout
        cls.host_lines = stdout.splitlines()
        with open(frames_csv, newline="") as file:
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

    def test_report_is_what_init_engine_prints(self):
        # The host prints the engine's report, its four getters and the "Wrote" line.
        with open_engine() as engine:
            self.assertTrue(engine.report.endswith("\nVelkor initialized: 48502 bases (TRUE 100% FASTA-GENERATED)\n"))
            expected = engine.report + host_getter_lines(engine) + "Wrote 3 frames to frames.csv\n"
        self.assertEqual(expected, self.host_out)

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


class Package(unittest.TestCase):
    def test_version_is_the_projects(self):
        self.assertEqual(VERSION, velkor.__version__)

    def test_quiet_keeps_the_report_off_standard_output(self):
        script = ("import sys, velkor\n"
                  "with velkor.Engine(%r, library=%r, quiet=%s) as engine:\n"
                  "    sys.stderr.write(repr(engine.report))\n")
        cases = [
            # quiet, standard output, report
            (True, b"", "the report"),
            (False, "the report", None),
        ]
        with open_engine() as engine:
            report = engine.report
        self.assertIn("Velkor initialized", report)
        for quiet, stdout, kept in cases:
            with self.subTest(quiet=quiet):
                out, err = run_python(script % (LAMBDA, LIBRARY, quiet))
                self.assertEqual(report.encode() if stdout == "the report" else stdout, out)
                self.assertEqual(repr(report if kept == "the report" else kept), err.decode())

    def test_quiet_restores_standard_output_when_init_fails(self):
        script = ("import os, velkor\n"
                  "try:\n"
                  "    velkor.Engine(%r, library=%r).open()\n"
                  "except velkor.VelkorError:\n"
                  "    os.write(1, b'standard output is back')\n")
        out, err = run_python(script % (os.path.join(FIXTURES, "no_bases.fasta"), LIBRARY))
        self.assertEqual(b"standard output is back", out)
        self.assertIn(b"Error: ", err)  # the engine's own error line stays on standard error

    def test_repr(self):
        engine = open_engine()
        self.assertEqual("<velkor.Engine %r, closed>" % LAMBDA, repr(engine))
        with engine:
            text = repr(engine)
            self.assertIn(repr(LAMBDA), text)
            for part in ["open", "%d bases" % engine.genome_length, "%d points per frame" % engine.points_per_frame,
                         "%d cells" % engine.max_cells]:
                with self.subTest(part):
                    self.assertIn(part, text)

    def test_frames_iterates_lazily_in_order(self):
        with open_engine() as engine:
            starts = [0, 100, 48400, 5]
            frames = engine.frames(starts)
            self.assertIs(frames, iter(frames))
            for start, (strand1, strand2) in zip(starts, frames):
                with self.subTest(start=start):
                    expected = engine.frame(start)
                    self.assertEqual(bytes(expected[0]), bytes(strand1))
                    self.assertEqual(bytes(expected[1]), bytes(strand2))
            # A refused start raises when the iterator reaches it, after the frames before it.
            frames = engine.frames([0, -1, 5])
            self.assertEqual(engine.points_per_frame, len(next(frames)[0]))
            with self.assertRaises(velkor.VelkorError):
                next(frames)

    def test_without_numpy_everything_but_the_arrays_works(self):
        script = ("import sys\n"
                  "sys.modules['numpy'] = None  # import numpy now fails\n"
                  "import velkor\n"
                  "with velkor.Engine(%r, library=%r) as engine:\n"
                  "    print(engine.genome_length, len(engine.frame(0)[0]), len(list(engine.frames([0, 1]))))\n"
                  "    try:\n"
                  "        engine.frame_arrays(0)\n"
                  "    except ImportError as error:\n"
                  "        print(error)\n")
        out, _ = run_python(script % (LAMBDA, LIBRARY))
        lines = out.decode().splitlines()
        self.assertEqual("48502 351 2", lines[0])
        self.assertIn("numpy", lines[1])
        self.assertIn("python3-numpy", lines[1])


class NulInNames(unittest.TestCase):
    """C would take only the text before a NUL: a path cut short must never be loaded."""

    def test_a_nul_raises_value_error(self):
        cut = os.path.join(SCRATCH, "cut.fasta")
        shutil.copyfile(os.path.join(FIXTURES, "tiny.fasta"), cut)  # what the cut path would load
        cases = [
            ("path", lambda: velkor.Engine(cut + "\0.ignored", library=LIBRARY)),
            ("path as bytes", lambda: velkor.Engine(os.fsencode(cut) + b"\0.ignored", library=LIBRARY)),
            ("library", lambda: velkor.Engine(LAMBDA, library=LIBRARY + "\0.ignored")),
            ("load_library", lambda: velkor.load_library(LIBRARY + "\0.ignored")),
        ]
        for name, make in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(ValueError, "embedded null byte"):
                    make()
        with open_engine() as engine:  # nothing was left open
            self.assertEqual(48502, engine.genome_length)


class Threads(unittest.TestCase):
    ROUNDS = 150

    def test_close_and_reopen_while_another_thread_draws(self):
        engine = open_engine()
        with engine:
            expected = [bytes(strand) for strand in engine.frame(0)]
        engine.open()
        stop = threading.Event()
        drawn, refused, faults = [0], [0], []

        def draw():
            while not stop.is_set():
                try:
                    frame = [bytes(strand) for strand in engine.frame(0)]
                except velkor.VelkorError:
                    refused[0] += 1  # closed at that moment
                    continue
                except Exception as error:  # pragma: no cover - reported below
                    faults.append(repr(error))
                    return
                if frame != expected:
                    faults.append("a frame differs from the one drawn alone")
                    return
                drawn[0] += 1

        drawer = threading.Thread(target=draw)
        drawer.start()
        try:
            for _ in range(self.ROUNDS):
                engine.close()
                engine.open()
                self.assertEqual(48502, engine.genome_length)
        finally:
            stop.set()
            drawer.join()
            engine.close()
        self.assertEqual([], faults)
        self.assertGreater(drawn[0], 0)


if __name__ == "__main__":
    os.makedirs(SCRATCH, exist_ok=True)
    unittest.main()
