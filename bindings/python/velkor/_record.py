"""The vertex record: the library's FrameVertex, as a ctypes structure and as a numpy dtype.

Both are made from the record's one declaration, frame_vertex_fields.txt (the engine's, which the
public header's struct is made from too), read when the package is imported: the installed package
carries a copy beside this file, a source tree has it in engine/. Natural alignment puts every
field where the header has it, which the project's layout test holds to offsetof.
"""

import ctypes
import os

_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))
DECLARATION_NAME = "frame_vertex_fields.txt"
_DECLARATIONS = (os.path.join(_PACKAGE_DIR, DECLARATION_NAME),
                 os.path.join(_PACKAGE_DIR, "..", "..", "..", "engine", DECLARATION_NAME))

# The declaration's element types: (ctypes type, numpy format); "=" is the machine's byte order,
# as the library writes it.
_KINDS = {
    "float": (ctypes.c_float, "=f4"),
    "int32_t": (ctypes.c_int32, "=i4"),
    "char": (ctypes.c_char, "S1"),
    "uint8_t": (ctypes.c_uint8, "u1"),
}


def _declared_fields():
    """(field, element type, element count) of each declared field, in the record's order."""
    path = next((path for path in _DECLARATIONS if os.path.isfile(path)), None)
    if path is None:
        raise ImportError("velkor's record declaration %s is missing (looked in %s)"
                          % (DECLARATION_NAME, ", ".join(os.path.normpath(p) for p in _DECLARATIONS)))
    fields = []
    with open(path, encoding="utf-8") as file:
        for line in file:
            if line.strip() and not line.startswith("#"):
                name, kind, count = line.split(None, 3)[:3]
                fields.append((name, _KINDS[kind], int(count)))
    return tuple(fields)


# Field, element type, element count.
FRAME_VERTEX_FIELDS = _declared_fields()


class _VertexFields(ctypes.Structure):
    _fields_ = [(name, kind[0] if count == 1 else kind[0] * count)
                for name, kind, count in FRAME_VERTEX_FIELDS]


def _show(value):
    if isinstance(value, float):
        return "%.9g" % value  # nine digits name one float32 exactly
    if isinstance(value, ctypes.Array):
        return "(%s)" % ", ".join(_show(item) for item in value)
    return repr(value)


class FrameVertex(_VertexFields):
    """One vertex of one strand: the library's record, in the machine's byte order.

    base reads as a one-letter str; every other field as ctypes gives it.
    """

    @property
    def base(self):
        return _VertexFields.base.__get__(self).decode("latin-1")

    @base.setter
    def base(self, letter):
        _VertexFields.base.__set__(self, letter.encode("latin-1"))

    def __repr__(self):
        return "FrameVertex(%s)" % ", ".join("%s=%s" % (name, _show(getattr(self, name)))
                                              for name, _, _ in FRAME_VERTEX_FIELDS)


# Field, byte offset and size, as ctypes laid them out; the record's size.
FRAME_VERTEX_LAYOUT = tuple((name, getattr(_VertexFields, name).offset, getattr(_VertexFields, name).size)
                            for name, _, _ in FRAME_VERTEX_FIELDS)
FRAME_VERTEX_SIZE = ctypes.sizeof(FrameVertex)


# --- The same record for numpy (optional) -----------------------------------------------------

_numpy = None
_dtype = None


def numpy_module():
    """numpy, imported on first use; ImportError naming what to install when it is missing."""
    global _numpy
    if _numpy is None:
        try:
            import numpy
        except ImportError as error:
            raise ImportError("velkor's numpy arrays need numpy, which is not installed "
                              "(Debian: apt-get install python3-numpy): %s" % error) from error
        _numpy = numpy
    return _numpy


def vertex_dtype():
    """The numpy structured dtype of one FrameVertex (every field at its offset, no gaps).

    base is the record's one byte, numpy's "S1": it reads as bytes (b'G'), where the ctypes
    record gives a str ('G'); array["base"].astype("U1") is the same letters as str.
    """
    global _dtype
    if _dtype is None:
        numpy = numpy_module()
        _dtype = numpy.dtype({
            "names": [name for name, _, _ in FRAME_VERTEX_FIELDS],
            "formats": [kind[1] if count == 1 else (kind[1], (count,))
                        for _, kind, count in FRAME_VERTEX_FIELDS],
            "offsets": [offset for _, offset, _ in FRAME_VERTEX_LAYOUT],
            "itemsize": FRAME_VERTEX_SIZE,
        })
    return _dtype
