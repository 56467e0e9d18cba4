"""Finding libvelkor, loading it and declaring its seven exports."""

import ctypes
import ctypes.util
import os

from ._record import FrameVertex

LIBRARY_SONAME = "libvelkor.so.1"
_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))

try:  # an installed package knows where the library was installed beside it
    from ._built import LIBRARY as _INSTALLED_LIBRARY
except ImportError:
    _INSTALLED_LIBRARY = None


class VelkorError(Exception):
    """The library could not be loaded, or a call to it failed (returned -1)."""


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


def checked_path(what, path):
    """path as os.fspath gives it; ValueError when it holds a NUL, as open() raises, since C would
    silently take only the text before it."""
    path = os.fspath(path)
    if ("\0" if isinstance(path, str) else b"\0") in path:
        raise ValueError("embedded null byte in %s %r" % (what, path))
    return path


def installed_library():
    """The library installed with this package, or None for a package that was not installed so."""
    if _INSTALLED_LIBRARY is None:
        return None
    return os.path.normpath(os.path.join(_PACKAGE_DIR, _INSTALLED_LIBRARY))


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

    path, else $VELKOR_LIBRARY, else the library installed with this package (by pip or
    cmake --install), else libvelkor.so.1 by the dynamic loader's search and, failing that, what
    ctypes.util.find_library("velkor") names. Raises VelkorError when it cannot be loaded or lacks
    an export, ValueError when the name holds a NUL.
    """
    if path is None:
        path = os.environ.get("VELKOR_LIBRARY") or installed_library()
    name = os.fsdecode(checked_path("library", path)) if path is not None else LIBRARY_SONAME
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
    if path is None:
        raise VelkorError("cannot load libvelkor: %s. Point at it in one of three ways: "
                          "Engine(path, library=\"/path/to/libvelkor.so.1\"), the environment "
                          "variable VELKOR_LIBRARY=/path/to/libvelkor.so.1, or its folder on "
                          "LD_LIBRARY_PATH (pip install and cmake --install put one beside the "
                          "package)" % failure)
    raise VelkorError("cannot load libvelkor: %s" % failure)
