"""The vertex record: the library's 48-byte FrameVertex, as a ctypes structure and as a numpy dtype.

Both are made from the one table below, in the public header's order; natural alignment puts
every field where the header has it, which the project's layout test holds to offsetof.
"""

import ctypes

FRAME_VERTEX_SIZE = 48

# Field, element type, element count. The element types: (ctypes type, numpy format); "=" is the
# machine's byte order, as the library writes it.
_FLOAT32 = (ctypes.c_float, "=f4")
_INT32 = (ctypes.c_int32, "=i4")
_CHAR = (ctypes.c_char, "S1")
_UINT8 = (ctypes.c_uint8, "u1")
FRAME_VERTEX_FIELDS = (
    ("x", _FLOAT32, 1),
    ("y", _FLOAT32, 1),
    ("z", _FLOAT32, 1),
    ("color", _FLOAT32, 3),           # hue (degrees), saturation, value
    ("dimension", _INT32, 1),         # 1 to 8
    ("base", _CHAR, 1),               # the letter, one byte
    ("tetramer", _UINT8, 1),          # 0 to 255
    ("padding", _UINT8, 2),
    ("transition_row", _FLOAT32, 4),  # P(A), P(C), P(G), P(T) next
)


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
    """One vertex of one strand: the library's 48-byte record, in the machine's byte order.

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


# Field, byte offset and size, as ctypes laid them out.
FRAME_VERTEX_LAYOUT = tuple((name, getattr(_VertexFields, name).offset, getattr(_VertexFields, name).size)
                            for name, _, _ in FRAME_VERTEX_FIELDS)

if ctypes.sizeof(FrameVertex) != FRAME_VERTEX_SIZE:
    raise ImportError("FrameVertex is %d bytes, not 48" % ctypes.sizeof(FrameVertex))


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
    """The numpy structured dtype of one FrameVertex (48 bytes, every field at its offset).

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
