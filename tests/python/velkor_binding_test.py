"""The Python package (bindings/python/velkor) against the built library and velkor_host.

Run by ctest with PYTHONPATH at the binding and these variables set: VELKOR_LIBRARY_PATH (the
built library), VELKOR_HOST_PATH (the built host), HELIX_LAMBDA_FASTA, VELKOR_FIXTURES,
VELKOR_SCRATCH (a folder of the test's own) and HELIX_VERSION (the project's version). numpy is
not needed here: velkor_numpy_test.py tests the arrays.
"""

import csv
import ctypes
import gc
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
import types
import unittest

import velkor
from host_frames import run_host

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "formats"))
import csv_columns  # noqa: E402

LIBRARY = os.environ["VELKOR_LIBRARY_PATH"]
HOST = os.environ["VELKOR_HOST_PATH"]
LAMBDA = os.environ["HELIX_LAMBDA_FASTA"]
FIXTURES = os.environ["VELKOR_FIXTURES"]
SCRATCH = os.environ["VELKOR_SCRATCH"]
VERSION = os.environ["HELIX_VERSION"]
HEADER_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "engine", "include")

INT32_MAX = 2**31 - 1


def open_engine(fasta=LAMBDA, library=LIBRARY, **options):
    return velkor.Engine(fasta, library=library, **options)


def run_python(script, env=None):
    """Runs script in a fresh interpreter with this one's environment (or env); (stdout, stderr)
    as bytes."""
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, check=False, timeout=120, env=env)
    if run.returncode != 0:
        raise AssertionError("the script failed:\n" + run.stderr.decode(errors="replace"))
    return run.stdout, run.stderr


def host_getter_lines(engine):
    """The four lines velkor_host prints after the engine's report."""
    return ("genome_length: %d\npoints_per_frame: %d\nmax_cells: %d\ncore_radius: %.17g\n"
            % (engine.genome_length, engine.points_per_frame, engine.max_cells, engine.core_radius))


def header_declarations():
    """[(name, result type, [parameter types])] of every export, as the public header declares
    them, in its order."""
    with open(os.path.join(HEADER_DIR, "velkor.h.in"), encoding="utf-8") as file:
        text = file.read()
    found = []
    for result, name, parameters in re.findall(r"VELKOR_API ([\w ]+?\**) ?(\w+)\(([^)]*)\);", text):
        types = [] if parameters.strip() == "void" else \
            [re.sub(r"\s*\w+$", "", p.strip()).replace(" *", "*") for p in parameters.split(",")]
        found.append((name, result.strip(), types))
    return found


class Declarations(unittest.TestCase):
    def test_every_export_has_the_headers_types(self):
        vertex_pointer = ctypes.POINTER(velkor.FrameVertex)
        # The C types at the boundary and what ctypes declares for each.
        ctypes_of = {"void": None, "int32_t": ctypes.c_int32, "double": ctypes.c_double,
                     "const char*": ctypes.c_char_p, "FrameVertex*": vertex_pointer}
        declared = header_declarations()
        self.assertEqual(7, len(declared))
        library = velkor.load_library(LIBRARY)
        for name, result, parameters in declared:
            with self.subTest(export=name):
                function = getattr(library, name)
                self.assertIs(ctypes_of[result], function.restype)
                self.assertEqual([ctypes_of[p] for p in parameters], list(function.argtypes))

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
                velkor.Engine(LAMBDA, library="/no/such/libvelkor.so")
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
        self.assertEqual(csv_columns.header(csv_columns.FRAMES).split(","), self.rows[0])
        line = csv_columns.line_form(csv_columns.FRAMES)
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
                    given = {"frame": f, "strand": s + 1, "vertex": j, "start": start}
                    values = csv_columns.printed_values(csv_columns.FRAMES, given, strand[j])
                    expected = (line % values).rstrip("\n").split(",")
                    if expected != self.rows[row]:
                        self.fail("line %d: binding %s, host %s" % (row + 1, expected, self.rows[row]))
                    row += 1
                # From z on, strand 2 is strand 1 byte for byte, padding included.
                self.assertEqual(bytes(strands[0][j])[8:], bytes(strands[1][j])[8:], "frame %d vertex %d" % (f, j))


class Failures(unittest.TestCase):
    def test_errors_carry_the_engines_line_and_leave_no_engine_open(self):
        missing = os.path.join(SCRATCH, "no-such-genome.fasta")
        compressed = os.path.join(SCRATCH, "genome.fa.gz")
        with open(compressed, "wb") as file:
            file.write(b"\x1f\x8b\x08\x00 not really gzip")
        no_bases = os.path.join(FIXTURES, "no_bases.fasta")
        cases = [
            # file, the message: the engine's "Error: " line without its prefix
            (missing, "Cannot open %s" % missing),
            (compressed, "%s is compressed (gzip), decompress it first" % compressed),
            (no_bases, "No sequence data in %s" % no_bases),
        ]
        for path, message in cases:
            with self.subTest(path=path):
                with self.assertRaises(velkor.VelkorError) as caught:
                    open_engine(path)
                self.assertEqual(message, str(caught.exception))
        with open_engine() as engine:  # nothing was left open
            self.assertEqual(48502, engine.genome_length)

    def test_a_library_not_found_names_the_ways_to_point_at_it(self):
        script = ("import os, velkor\n"
                  "os.environ.pop('VELKOR_LIBRARY', None)\n"
                  "try:\n"
                  "    velkor.Engine(%r)\n"
                  "except velkor.VelkorError as error:\n"
                  "    print(error)\n")
        out, _ = run_python(script % LAMBDA, env=dict(os.environ, LD_LIBRARY_PATH=""))
        for way in ["libvelkor.so.1", "library=", "VELKOR_LIBRARY", "LD_LIBRARY_PATH"]:
            with self.subTest(way):
                self.assertIn(way, out.decode())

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

    def test_an_engine_no_longer_referenced_is_closed(self):
        self.assertEqual(48502, open_engine().genome_length)
        with open_engine(os.path.join(FIXTURES, "tiny.fasta")) as second:  # the first one is gone
            self.assertEqual(12, second.genome_length)
        engine = open_engine()
        engine.itself = engine  # a cycle: only the garbage collector frees it
        del engine
        with open_engine(os.path.join(FIXTURES, "tiny.fasta")) as third:
            gc.collect()  # the cycle's Engine, collected late, must not release this genome
            self.assertEqual(12, third.genome_length)
            self.assertEqual(third.points_per_frame, len(third.frame(0)[0]))

    def test_one_engine_at_a_time(self):
        first = open_engine()
        with first:
            with self.assertRaisesRegex(velkor.VelkorError, "another velkor.Engine is open"):
                open_engine(os.path.join(FIXTURES, "tiny.fasta"))
            self.assertEqual(48502, first.genome_length)  # the open one is untouched
        with open_engine(os.path.join(FIXTURES, "tiny.fasta")) as second:
            self.assertEqual(12, second.genome_length)

    def test_a_closed_engine_refuses_calls(self):
        engine = open_engine()
        self.assertTrue(engine.is_open)  # Engine(path) has loaded it
        self.assertEqual(48502, engine.genome_length)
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

    def test_dir_shows_the_api_alone(self):
        self.assertEqual(sorted(velkor.__all__), dir(velkor))
        for name in dir(velkor):
            with self.subTest(name):
                self.assertNotIsInstance(getattr(velkor, name), types.ModuleType)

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

    def test_a_failed_init_restores_standard_output_and_error(self):
        script = ("import os, velkor\n"
                  "try:\n"
                  "    velkor.Engine(%r, library=%r, quiet=%s)\n"
                  "except velkor.VelkorError as error:\n"
                  "    os.write(1, b'standard output is back: ' + str(error).encode())\n"
                  "    os.write(2, b'standard error is back')\n")
        no_bases = os.path.join(FIXTURES, "no_bases.fasta")
        line = "No sequence data in %s" % no_bases
        cases = [
            # quiet, what reaches standard error besides the script's own line
            (True, b""),
            (False, ("Error: %s\n" % line).encode()),
        ]
        for quiet, engine_err in cases:
            with self.subTest(quiet=quiet):
                out, err = run_python(script % (no_bases, LIBRARY, quiet))
                self.assertEqual(("standard output is back: " + line).encode(), out)
                self.assertEqual(engine_err + b"standard error is back", err)

    def test_repr(self):
        engine = open_engine()
        engine.close()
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


class Fork(unittest.TestCase):
    """A child forked while another thread is inside the library (or holds the package's lock)
    finishes its own calls: the lock is never inherited held."""

    HANG_SECONDS = 120  # generous: a child that has not ended by then is hung

    def wait_for(self, pid):
        """The child's exit status; fails (and kills it) when it hangs."""
        deadline = time.monotonic() + self.HANG_SECONDS
        while time.monotonic() < deadline:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                return os.waitstatus_to_exitcode(status)
            time.sleep(0.05)
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        self.fail("the forked child hung")

    def fork_and_run(self, child):
        """Forks; the child runs child() and exits 0 when it returns True, 1 otherwise (2 on an
        exception, its text on standard error). The parent gets that status."""
        pid = os.fork()
        if pid == 0:
            code = 2
            try:
                code = 0 if child() else 1
            except BaseException as error:  # noqa: B902 - anything the child hits is a failure
                os.write(2, ("child: %r\n" % (error,)).encode())
            finally:
                os._exit(code)
        return self.wait_for(pid)

    def test_a_child_forked_while_the_lock_is_held_draws_its_frames(self):
        engine = open_engine()
        expected = [bytes(strand) for strand in engine.frame(0)]
        held, release = threading.Event(), threading.Event()

        def hold():
            with velkor._lock:  # as a thread inside a call holds it
                held.set()
                release.wait()
        holder = threading.Thread(target=hold)
        holder.start()
        held.wait()
        try:
            # The inherited Engine serves the parent's frames from the child's copy, then closes,
            # and the child may open another.
            status = self.fork_and_run(lambda: [bytes(strand) for strand in engine.frame(0)] == expected
                                       and engine.close() is None
                                       and open_engine(os.path.join(FIXTURES, "tiny.fasta")).genome_length == 12)
        finally:
            release.set()
            holder.join()
        self.assertEqual(0, status)
        self.assertEqual(expected, [bytes(strand) for strand in engine.frame(0)])  # the parent's is untouched
        engine.close()

    def test_children_forked_while_another_thread_draws_frames(self):
        engine = open_engine()
        expected = [bytes(strand) for strand in engine.frame(100)]
        stop = threading.Event()

        def draw():
            while not stop.is_set():
                engine.frame(100)
        drawer = threading.Thread(target=draw)
        drawer.start()
        try:
            statuses = [self.fork_and_run(lambda: [bytes(strand) for strand in engine.frame(100)] == expected)
                        for _ in range(20)]
        finally:
            stop.set()
            drawer.join()
            engine.close()
        self.assertEqual([0] * 20, statuses)

    def test_a_child_forked_while_another_thread_opens_an_engine_refuses_every_call(self):
        # init_engine waits on a FIFO until a writer comes: the fork lands inside it for sure.
        fifo = os.path.join(SCRATCH, "genome.fifo")
        if os.path.exists(fifo):
            os.unlink(fifo)
        os.mkfifo(fifo)
        earlier = open_engine()
        earlier.close()
        stdout_before = os.fstat(1)
        opened = []
        opener = threading.Thread(target=lambda: opened.append(open_engine(fifo)))
        opener.start()
        while not velkor._changing:
            time.sleep(0.01)

        def child():
            now = os.fstat(1)  # standard output is no longer the parent's capture file
            if (now.st_dev, now.st_ino) != (stdout_before.st_dev, stdout_before.st_ino):
                return False
            for call in [lambda: open_engine(os.path.join(FIXTURES, "tiny.fasta")), earlier.open]:
                try:
                    call()
                    return False
                except velkor.VelkorError as error:
                    if "forked" not in str(error):
                        return False
            return True
        try:
            status = self.fork_and_run(child)
        finally:
            with open(fifo, "w") as file:
                file.write(">g\nACGTACGTAC\n")
            opener.join()
            os.unlink(fifo)
        self.assertEqual(0, status)
        with opened[0] as engine:  # the parent's opening went on
            self.assertEqual(10, engine.genome_length)


if __name__ == "__main__":
    os.makedirs(SCRATCH, exist_ok=True)
    unittest.main()
