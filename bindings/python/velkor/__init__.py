"""Python binding of libvelkor, the genome engine, through ctypes; numpy is optional.

    import velkor

    with velkor.Engine("data/lambda_phage.fasta") as engine:   # loads the genome at once
        print(engine.genome_length, engine.points_per_frame, engine.core_radius)
        print(engine.report)                  # what init_engine printed, kept off standard output
        strand1, strand2 = engine.frame(0)    # two ctypes arrays of FrameVertex
        v = strand1[0]
        print(v)                              # FrameVertex(x=..., ..., base='G', ...)
        a1, a2 = engine.frame_arrays(0)       # the same frame as two numpy structured arrays
        print(a1["x"], a1["color"][:, 0])
        for strand1, strand2 in engine.frames(range(0, 1000, 100)):
            ...
    # leaving the block closed it; close() may be called again

The library is loaded from the path given to Engine (or load_library), else from the path in the
environment variable VELKOR_LIBRARY, else from the one installed with this package (by pip, which
builds it, or by `cmake --install`), else by the dynamic loader's search for libvelkor.so.1
(LD_LIBRARY_PATH, the system's library folders).

A failed init_engine raises VelkorError with the engine's own error line, for example
"x.fa.gz is compressed (gzip), decompress it first"; the line is kept off standard error.

The library holds a single engine per process: only one Engine may be open at a time, and opening
a second one while another is open raises VelkorError. The library itself is not thread-safe: no
two of its calls may overlap. This binding makes its own calls safe from several threads by
holding one lock around every call that reaches the library (opening, closing, the getters and the
frames); code that calls the library by other means must keep to one thread at a time itself.

os.fork: the child gets a lock of its own, never one held by a thread that the child does not
have, and a copy of the parent's engine. When the fork came while no other thread was opening or
closing an Engine, the child may go on using the Engine it inherited (its frames are the parent's,
from the child's own copy of the genome), close it, and open another. When another thread was
inside init_engine or cleanup_engine at that moment, the engine's state in the child is unknown:
there every call raises VelkorError and close() only marks the Engine closed.

init_engine prints the engine's report to the process's standard output. Engine(path) keeps it off
and gives it as engine.report; Engine(path, quiet=False) lets it through.
"""

import ctypes
import gc
import operator
import os
import sys
import threading
import weakref

from ._library import EXPORTS, LIBRARY_SONAME, VelkorError, checked_path, load_library
from ._record import FRAME_VERTEX_LAYOUT, FrameVertex, numpy_module, vertex_dtype
from ._report import call_capturing, restore_after_fork
from ._version import __version__

__all__ = ["FrameVertex", "VelkorError", "Engine", "load_library", "vertex_dtype", "LIBRARY_SONAME",
           "__version__"]



def __dir__():
    """The API alone: the modules and helpers the package uses are not part of it."""
    return sorted(__all__)


_INT32_MIN = -(2**31)
_INT32_MAX = 2**31 - 1


def _int32(name, value):
    """value as an int that the library's 32-bit argument holds unchanged (ctypes would
    silently wrap a larger one)."""
    value = operator.index(value)
    if not _INT32_MIN <= value <= _INT32_MAX:
        raise ValueError("%s %d does not fit in 32 bits" % (name, value))
    return value


def _write_to_stderr(text):
    """What the engine wrote to standard error, passed on there."""
    if text:
        if sys.stderr is not None:
            sys.stderr.flush()
        try:
            os.write(2, text.encode("utf-8", "replace"))
        except OSError:
            pass  # standard error is closed


# --- The engine -------------------------------------------------------------------------------

# Held around every call that reaches the library: a close in one thread must never free the
# genome under a frame that another thread is drawing. Reentrant, so that one method may use another.
_lock = threading.RLock()
# The Engine now open, as a weak reference: the library has one engine per process, and an Engine
# that nothing refers to any more closes itself, as a file does. Only the Engine this refers to
# may release the genome now loaded.
_open_engine = None
_changing = False    # an Engine is being opened or closed (the library's state is being rewritten)
_forked_mid_change = False  # this process was forked while _changing: the library's state is unknown


# A child forked while another thread held the lock would find it held for ever. The fork takes
# the lock when it is free and holds it across, so that no call starts while the child is made;
# when a call is in progress the fork goes ahead, and the child learns whether that call was
# rewriting the library's state (opening or closing) or only reading it (getters, frames).
_lock_taken_for_fork = False


def _before_fork():
    global _lock_taken_for_fork
    _lock_taken_for_fork = _lock.acquire(blocking=False)


def _after_fork_in_parent():
    global _lock_taken_for_fork
    if _lock_taken_for_fork:
        _lock_taken_for_fork = False
        _lock.release()


def _after_fork_in_child():
    global _lock, _lock_taken_for_fork, _forked_mid_change, _changing
    _lock = threading.RLock()
    _lock_taken_for_fork = False
    if _changing:
        _forked_mid_change = True
        _changing = False
    restore_after_fork()  # a capture in progress pointed standard output at the parent's file


os.register_at_fork(before=_before_fork, after_in_parent=_after_fork_in_parent,
                    after_in_child=_after_fork_in_child)

_FORKED_MID_CHANGE = ("this process was forked while another thread was opening or closing a "
                      "velkor.Engine, so the library's state here is unknown; use velkor in a "
                      "process that was not forked so")


def _engine_error(stderr, fasta_path):
    """The VelkorError for a failed init_engine: the engine's own "Error: " line, else a line
    that names the file (some failures print nothing)."""
    lines = [line[len("Error: "):] if line.startswith("Error: ") else line
             for line in stderr.splitlines() if line.strip()]
    if lines:
        return VelkorError("; ".join(lines))
    return VelkorError("init_engine could not load a genome from %r" % (fasta_path,))


class Engine:
    """One genome loaded into the library's engine.

    Engine(path) calls init_engine at once (VelkorError, with the engine's own error line, when it
    returns -1). close() calls cleanup_engine; it is safe to call twice. Used as a context
    manager, leaving the block closes it, and entering a closed one opens it again (as open()
    does). With quiet (the default) the report that init_engine prints is kept off the process's
    standard output and kept in report; with quiet=False it is printed and report is None. A path
    or library name that holds a NUL raises ValueError, as open() does.
    """

    def __init__(self, fasta_path, library=None, quiet=True):
        self.fasta_path = checked_path("path", fasta_path)
        self._library_path = checked_path("library", library) if library is not None else None
        self.quiet = quiet
        self.report = None
        self._library = None
        self.open()

    def open(self):
        """Loads the genome again into a closed Engine; an open one is left as it is."""
        global _open_engine, _changing
        with _lock:
            if _forked_mid_change:
                raise VelkorError(_FORKED_MID_CHANGE)
            if self._library is not None:
                return self
            if _open_engine is not None:
                if _open_engine() is not None:
                    gc.collect()  # an Engine that only a cycle of garbage still holds is closed
                other = _open_engine()
                if other is not None:
                    raise VelkorError("another velkor.Engine is open (on %r); the library holds one "
                                      "engine per process, so close that one first" % other.fasta_path)
                other_library = load_library(self._library_path)
                other_library.cleanup_engine()  # an Engine collected before it could close itself
                _open_engine = None
            library = load_library(self._library_path)
            path = os.fsencode(self.fasta_path)
            _changing = True
            try:
                # The engine's error line is caught in both modes, to be carried by the error.
                status, texts = call_capturing(library.init_engine, (path,), (1, 2) if self.quiet else (2,))
                if not self.quiet:
                    _write_to_stderr(texts[2])
                if status != 0:
                    library.cleanup_engine()  # releases what a failed init leaves behind
                    raise _engine_error(texts[2], self.fasta_path)
                self.report = texts.get(1)
                self._library = library
                _open_engine = weakref.ref(self)
            finally:
                _changing = False
        return self

    def close(self):
        """Releases the genome (cleanup_engine); a closed Engine is left as it is."""
        global _open_engine, _changing
        with _lock:
            if self._library is None:
                return
            # An Engine collected in a cycle finds its reference dead: the next opening releases.
            if _open_engine is not None and _open_engine() is self:
                if not _forked_mid_change:
                    _changing = True
                    try:
                        self._library.cleanup_engine()
                    finally:
                        _changing = False
                _open_engine = None
            self._library = None

    def __del__(self):
        if getattr(self, "_library", None) is not None:
            self.close()

    def __enter__(self):
        return self.open()

    def __exit__(self, exc_type, exc, traceback):
        self.close()
        return False

    def __repr__(self):
        with _lock:
            if self._library is None or _forked_mid_change:
                return "<velkor.Engine %r, closed>" % (self.fasta_path,)
            return ("<velkor.Engine %r, open: %d bases, %d points per frame, %d cells, core radius %.6g>"
                    % (self.fasta_path, self._library.get_genome_length(),
                       self._library.get_points_per_frame(), self._library.get_max_cells(),
                       self._library.get_core_radius()))

    @property
    def is_open(self):
        return self._library is not None and not _forked_mid_change

    def _opened(self):
        """The library, for a call made while _lock is held."""
        if _forked_mid_change:
            raise VelkorError(_FORKED_MID_CHANGE)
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
