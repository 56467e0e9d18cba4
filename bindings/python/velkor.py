"""Python binding of libvelkor, the genome engine, through ctypes (standard library only).

    import velkor

    with velkor.Engine("data/lambda_phage.fasta") as engine:
        print(engine.genome_length, engine.points_per_frame, engine.core_radius)
        strand1, strand2 = engine.frame(0)    # two ctypes arrays of FrameVertex
        v = strand1[0]
        print(v.x, v.y, v.z, list(v.color), v.base, v.dimension, list(v.transition_row))

The library is loaded from the path given to Engine (or load_library), else from the path in the
environment variable VELKOR_LIBRARY, else by the dynamic loader's search for libvelkor.so.1
(LD_LIBRARY_PATH, the system's library folders).

The library holds a single engine per process: only one Engine may be open at a time, and opening
a second one while another is open raises VelkorError. Call it from one thread at a time.
init_engine prints the engine's report to the process's standard output.
"""

import ctypes
import ctypes.util
import operator
import os
import threading

__all__ = ["FrameVertex", "VelkorError", "Engine", "load_library", "LIBRARY_SONAME"]

LIBRARY_SONAME = "libvelkor.so.1"

_INT32_MIN = -(2**31)
_INT32_MAX = 2**31 - 1


class VelkorError(Exception):
    """The library could not be loaded, or a call to it failed (returned -1)."""


# --- The vertex record ------------------------------------------------------------------------


class FrameVertex(ctypes.Structure):
    """One vertex of one strand: the library's 48-byte record, in the machine's byte order."""

    _fields_ = [
        ("x", ctypes.c_float),                     # bytes 0-3
        ("y", ctypes.c_float),                     # bytes 4-7
        ("z", ctypes.c_float),                     # bytes 8-11
        ("color", ctypes.c_float * 3),             # hue (degrees), saturation, value; bytes 12-23
        ("dimension", ctypes.c_int32),             # 1 to 8; bytes 24-27
        ("base", ctypes.c_char),                   # the letter, as one byte; byte 28
        ("tetramer", ctypes.c_uint8),              # 0 to 255; byte 29
        ("padding", ctypes.c_uint8 * 2),           # bytes 30-31
        ("transition_row", ctypes.c_float * 4),    # P(A), P(C), P(G), P(T) next; bytes 32-47
    ]


# Field, byte offset and size; a record that does not match would read every vertex wrong.
FRAME_VERTEX_LAYOUT = (
    ("x", 0, 4),
    ("y", 4, 4),
    ("z", 8, 4),
    ("color", 12, 12),
    ("dimension", 24, 4),
    ("base", 28, 1),
    ("tetramer", 29, 1),
    ("padding", 30, 2),
    ("transition_row", 32, 16),
)

if ctypes.sizeof(FrameVertex) != 48:
    raise ImportError("FrameVertex is %d bytes, not 48" % ctypes.sizeof(FrameVertex))
for _name, _offset, _size in FRAME_VERTEX_LAYOUT:
    _field = getattr(FrameVertex, _name)
    if (_field.offset, _field.size) != (_offset, _size):
        raise ImportError("FrameVertex.%s is at byte %d with %d bytes, not at %d with %d"
                          % (_name, _field.offset, _field.size, _offset, _size))


# --- Loading the library ----------------------------------------------------------------------

# Each export: name, result type, argument types.
EXPORTS = (
    ("init_engine", ctypes.c_int32, (ctypes.c_char_p,)),
    ("get_frame_data", ctypes.c_int32,
     (ctypes.c_int32, ctypes.c_int32, ctypes.POINTER(FrameVertex), ctypes.POINTER(FrameVertex))),
    ("get_genome_length", ctypes.c_int32, ()),
    ("get_points_per_frame", ctypes.c_int32, ()),
    ("get_max_cells", ctypes.c_int32, ()),
    ("get_core_radius", ctypes.c_double, ()),
    ("cleanup_engine", None, ()),
)


def _bind(library, name):
    """Declares the seven exports on a loaded library."""
    for export, restype, argtypes in EXPORTS:
        try:
            function = getattr(library, export)
        except AttributeError:
            raise VelkorError("%s has no export %s" % (name, export)) from None
        function.restype = restype
        function.argtypes = argtypes
    return library


def load_library(path=None):
    """Loads libvelkor and declares its seven exports; returns the ctypes.CDLL.

    path, else $VELKOR_LIBRARY, else libvelkor.so.1 by the dynamic loader's search and, failing
    that, what ctypes.util.find_library("velkor") names. Raises VelkorError when it cannot be
    loaded or lacks an export.
    """
    if path is None:
        path = os.environ.get("VELKOR_LIBRARY") or None
    name = os.fspath(path) if path is not None else LIBRARY_SONAME
    try:
        return _bind(ctypes.CDLL(name), name)
    except OSError as error:
        failure = error
    if path is None:
        found = ctypes.util.find_library("velkor")
        if found is not None and found != name:
            try:
                return _bind(ctypes.CDLL(found), found)
            except OSError:
                pass
    raise VelkorError("cannot load libvelkor: %s" % failure)


def _int32(name, value):
    """value as an int that the library's 32-bit argument holds unchanged (ctypes would
    silently wrap a larger one)."""
    value = operator.index(value)
    if not _INT32_MIN <= value <= _INT32_MAX:
        raise ValueError("%s %d does not fit in 32 bits" % (name, value))
    return value


# --- The engine -------------------------------------------------------------------------------

_open_lock = threading.Lock()
_open_engine = None  # the Engine now open: the library has one engine per process


class Engine:
    """One genome loaded into the library's engine; use it as a context manager.

    Entering calls init_engine (VelkorError when it returns -1), leaving calls cleanup_engine.
    open() and close() do the same by hand; close() is safe to call twice.
    """

    def __init__(self, fasta_path, library=None):
        self.fasta_path = os.fspath(fasta_path)
        self._library_path = library
        self._library = None

    def open(self):
        global _open_engine
        with _open_lock:
            if _open_engine is not None:
                raise VelkorError("another velkor.Engine is open (on %r); the library holds one "
                                  "engine per process, so close that one first"
                                  % _open_engine.fasta_path)
            library = load_library(self._library_path)
            if library.init_engine(os.fsencode(self.fasta_path)) != 0:
                library.cleanup_engine()  # releases what a failed init leaves behind
                raise VelkorError("init_engine could not load a genome from %r" % self.fasta_path)
            self._library = library
            _open_engine = self
        return self

    def close(self):
        global _open_engine
        with _open_lock:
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

    @property
    def is_open(self):
        return self._library is not None

    def _opened(self):
        if self._library is None:
            raise VelkorError("the engine for %r is not open" % self.fasta_path)
        return self._library

    @property
    def genome_length(self):
        """Bases loaded."""
        return self._opened().get_genome_length()

    @property
    def points_per_frame(self):
        """Vertices per strand in each frame, 100 to 599."""
        return self._opened().get_points_per_frame()

    @property
    def max_cells(self):
        """Number of cells, 20 to 220; only cell 0 serves frames."""
        return self._opened().get_max_cells()

    @property
    def core_radius(self):
        """Radius of the strands' core."""
        return self._opened().get_core_radius()

    def frame(self, start, cell=0):
        """The frame of cell at genome position start: (strand1, strand2), each a ctypes array
        of points_per_frame FrameVertex records, vertex j standing for position start + j.

        Raises VelkorError when the library refuses it (a cell other than 0, a negative start,
        a last position past 2,147,483,647), ValueError when start or cell does not fit in 32 bits.
        """
        library = self._opened()
        start = _int32("start", start)
        cell = _int32("cell", cell)
        count = library.get_points_per_frame()
        strand1 = (FrameVertex * count)()
        strand2 = (FrameVertex * count)()
        if library.get_frame_data(cell, start, strand1, strand2) < 0:
            raise VelkorError("get_frame_data refused cell %d at start %d" % (cell, start))
        return strand1, strand2
