"""The vertex record: the library's 48-byte FrameVertex, as a ctypes structure and as a numpy dtype.

Both are checked against FRAME_VERTEX_LAYOUT: a record that does not match would read every vertex
wrong, so a mismatch is an error before any vertex is read.
"""

import ctypes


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


# Field, byte offset and size.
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
FRAME_VERTEX_SIZE = 48

if ctypes.sizeof(FrameVertex) != FRAME_VERTEX_SIZE:
    raise ImportError("FrameVertex is %d bytes, not 48" % ctypes.sizeof(FrameVertex))
for _name, _offset, _size in FRAME_VERTEX_LAYOUT:
    _field = getattr(FrameVertex, _name)
    if (_field.offset, _field.size) != (_offset, _size):
        raise ImportError("FrameVertex.%s is at byte %d with %d bytes, not at %d with %d"
                          % (_name, _field.offset, _field.size, _offset, _size))


# --- The same record for numpy (optional) -----------------------------------------------------

# Field and numpy format, in FRAME_VERTEX_LAYOUT's order; "=" is the machine's byte order.
_NUMPY_FORMATS = (
    ("x", "=f4"),
    ("y", "=f4"),
    ("z", "=f4"),
    ("color", ("=f4", (3,))),
    ("dimension", "=i4"),
    ("base", "S1"),
    ("tetramer", "u1"),
    ("padding", ("u1", (2,))),
    ("transition_row", ("=f4", (4,))),
)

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
    """The numpy structured dtype of one FrameVertex (48 bytes, every field at its offset)."""
    global _dtype
    if _dtype is None:
        numpy = numpy_module()
        offsets = dict((name, offset) for name, offset, _ in FRAME_VERTEX_LAYOUT)
        dtype = numpy.dtype({
            "names": [name for name, _ in _NUMPY_FORMATS],
            "formats": [fmt for _, fmt in _NUMPY_FORMATS],
            "offsets": [offsets[name] for name, _ in _NUMPY_FORMATS],
            "itemsize": FRAME_VERTEX_SIZE,
        })
        if dtype.itemsize != FRAME_VERTEX_SIZE:
            raise ImportError("the FrameVertex dtype is %d bytes, not 48" % dtype.itemsize)
        for name, offset, size in FRAME_VERTEX_LAYOUT:
            field, field_offset = dtype.fields[name][:2]
            if (field_offset, field.itemsize) != (offset, size):
                raise ImportError("the FrameVertex dtype has %s at byte %d with %d bytes, not at %d with %d"
                                  % (name, field_offset, field.itemsize, offset, size))
        _dtype = dtype
    return _dtype
