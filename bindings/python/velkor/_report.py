"""What a C call writes to the process's standard output, kept off it and handed back as text.

File descriptor 1 points at a temporary file for the length of the call and is restored on every
way out. C's own stdout buffer is flushed on both sides, so the text is the call's and only the
call's. The redirection is process-wide: another thread that writes to standard output during the
call writes into the text.
"""

import ctypes
import os
import sys
import tempfile

_libc = ctypes.CDLL(None)
_libc.fflush.argtypes = (ctypes.c_void_p,)
_libc.fflush.restype = ctypes.c_int


def call_capturing_stdout(function, *args):
    """Returns (function(*args), what it wrote to standard output, decoded as UTF-8)."""
    if sys.stdout is not None:
        sys.stdout.flush()
    _libc.fflush(None)  # what C wrote before the call is not the call's
    with tempfile.TemporaryFile() as sink:
        try:
            saved = os.dup(1)
        except OSError:
            saved = None  # standard output was closed; it is closed again afterwards
        os.dup2(sink.fileno(), 1)
        try:
            result = function(*args)
        finally:
            _libc.fflush(None)  # the call's text may still sit in C's buffer
            if saved is None:
                os.close(1)
            else:
                os.dup2(saved, 1)
                os.close(saved)
        sink.seek(0)
        text = sink.read().decode("utf-8", "replace")
    return result, text
