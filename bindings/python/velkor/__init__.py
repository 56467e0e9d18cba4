"""Python binding of libvelkor, the genome engine, through ctypes; numpy is optional.

    import velkor

    with velkor.Engine("data/lambda_phage.fasta") as engine:
        print(engine.genome_length, engine.points_per_frame, engine.core_radius)
        print(engine.report)                  # what init_engine printed, kept off standard output
        strand1, strand2 = engine.frame(0)    # two ctypes arrays of FrameVertex
        v = strand1[0]
        print(v.x, v.y, v.z, list(v.color), v.base, v.dimension, list(v.transition_row))
        a1, a2 = engine.frame_arrays(0)       # the same frame as two numpy structured arrays
        print(a1["x"], a1["color"][:, 0])
        for strand1, strand2 in engine.frames(range(0, 1000, 100)):
            ...

The library is loaded from the path given to Engine (or load_library), else from the path in the
environment variable VELKOR_LIBRARY, else from where `cmake --install` put it beside this package,
else by the dynamic loader's search for libvelkor.so.1 (LD_LIBRARY_PATH, the system's library
folders).

The library holds a single engine per process: only one Engine may be open at a time, and opening
a second one while another is open raises VelkorError. The library itself is not thread-safe: no
two of its calls may overlap. This binding makes its own calls safe from several threads by
holding one lock around every call that reaches the library (opening, closing, the getters and the
frames); code that calls the library by other means must keep to one thread at a time itself.

init_engine prints the engine's report to the process's standard output. Engine(path) keeps it off
and gives it as engine.report; Engine(path, quiet=False) lets it through.
"""

import ctypes
import operator
import os
import threading

from ._library import EXPORTS, LIBRARY_SONAME, VelkorError, checked_path, load_library
from ._record import FRAME_VERTEX_LAYOUT, FrameVertex, numpy_module, vertex_dtype
from ._report import call_capturing_stdout
from ._version import __version__

__all__ = ["FrameVertex", "VelkorError", "Engine", "load_library", "vertex_dtype", "LIBRARY_SONAME",
           "__version__"]

_INT32_MIN = -(2**31)
_INT32_MAX = 2**31 - 1


def _int32(name, value):
    """value as an int that the library's 32-bit argument holds unchanged (ctypes would
    silently wrap a larger one)."""
    value = operator.index(value)
    if not _INT32_MIN <= value <= _INT32_MAX:
        raise ValueError("%s %d does not fit in 32 bits" % (name, value))
    return value


# --- The engine -------------------------------------------------------------------------------

# Held around every call that reaches the library: a close in one thread must never free the
# genome under a frame that another thread is drawing. Reentrant, so that one method may use another.
_lock = threading.RLock()
_open_engine = None  # the Engine now open: the library has one engine per process


class Engine:
    """One genome loaded into the library's engine; use it as a context manager.

    Entering calls init_engine (VelkorError when it returns -1), leaving calls cleanup_engine.
    open() and close() do the same by hand; close() is safe to call twice, and a closed Engine
    may be opened again. With quiet (the default) the report that init_engine prints is kept off
    the process's standard output and kept in report; with quiet=False it is printed and report
    is None. A path or library name that holds a NUL raises ValueError, as open() does.
    """

    def __init__(self, fasta_path, library=None, quiet=True):
        self.fasta_path = checked_path("path", fasta_path)
        self._library_path = checked_path("library", library) if library is not None else None
        self.quiet = quiet
        self.report = None
        self._library = None

    def open(self):
        global _open_engine
        with _lock:
            if _open_engine is not None:
                raise VelkorError("another velkor.Engine is open (on %r); the library holds one "
                                  "engine per process, so close that one first"
                                  % _open_engine.fasta_path)
            library = load_library(self._library_path)
            path = os.fsencode(self.fasta_path)
            if self.quiet:
                status, report = call_capturing_stdout(library.init_engine, path)
            else:
                status, report = library.init_engine(path), None
            if status != 0:
                library.cleanup_engine()  # releases what a failed init leaves behind
                raise VelkorError("init_engine could not load a genome from %r" % self.fasta_path)
            self.report = report
            self._library = library
            _open_engine = self
        return self

    def close(self):
        global _open_engine
        with _lock:
            if self._library is None:
                return
            self._library.cleanup_engine()
            self._library = None
            _open_engine = None

    def __enter__(self):
        return self.open()

    def __exit__(self, exc_type, exc, traceback):
        self.close()
        return False

    def __repr__(self):
        with _lock:
            if self._library is None:
                return "<velkor.Engine %r, closed>" % (self.fasta_path,)
            return ("<velkor.Engine %r, open: %d bases, %d points per frame, %d cells, core radius %.6g>"
                    % (self.fasta_path, self._library.get_genome_length(),
                       self._library.get_points_per_frame(), self._library.get_max_cells(),
                       self._library.get_core_radius()))

    @property
    def is_open(self):
        return self._library is not None

    def _opened(self):
        """The library, for a call made while _lock is held."""
        if self._library is None:
            raise VelkorError("the engine for %r is not open" % self.fasta_path)
        return self._library

    def _get(self, getter):
        with _lock:
            return getattr(self._opened(), getter)()

    @property
    def genome_length(self):
        """Bases loaded."""
        return self._get("get_genome_length")

    @property
    def points_per_frame(self):
        """Vertices per strand in each frame, 100 to 599."""
        return self._get("get_points_per_frame")

    @property
    def max_cells(self):
        """Number of cells, 20 to 220; only cell 0 serves frames."""
        return self._get("get_max_cells")

    @property
    def core_radius(self):
        """Radius of the strands' core."""
        return self._get("get_core_radius")

    def _fill(self, start, cell, make_strand):
        """Draws one frame into two strands that make_strand(count) returns as (strand, pointer)."""
        start = _int32("start", start)
        cell = _int32("cell", cell)
        with _lock:
            library = self._opened()
            count = library.get_points_per_frame()
            strand1, pointer1 = make_strand(count)
            strand2, pointer2 = make_strand(count)
            if library.get_frame_data(cell, start, pointer1, pointer2) < 0:
                raise VelkorError("get_frame_data refused cell %d at start %d" % (cell, start))
        return strand1, strand2

    def frame(self, start, cell=0):
        """The frame of cell at genome position start: (strand1, strand2), each a ctypes array
        of points_per_frame FrameVertex records, vertex j standing for position start + j.

        Raises VelkorError when the library refuses it (a cell other than 0, a negative start,
        a last position past 2,147,483,647), ValueError when start or cell does not fit in 32 bits.
        """
        def make_strand(count):
            strand = (FrameVertex * count)()
            return strand, strand
        return self._fill(start, cell, make_strand)

    def frame_arrays(self, start, cell=0):
        """The frame of frame(start, cell) as two numpy structured arrays of vertex_dtype(), one
        per strand, filled by the library in place. ImportError when numpy is not installed."""
        numpy = numpy_module()
        dtype = vertex_dtype()

        def make_strand(count):
            strand = numpy.zeros(count, dtype=dtype)
            return strand, strand.ctypes.data_as(ctypes.POINTER(FrameVertex))
        return self._fill(start, cell, make_strand)

    def frames(self, starts, cell=0, arrays=False):
        """An iterator over the frames at each of starts, in order: what frame (or, with arrays,
        frame_arrays) gives for each. Each frame is drawn when the iterator reaches it."""
        draw = self.frame_arrays if arrays else self.frame
        for start in starts:
            yield draw(start, cell)
