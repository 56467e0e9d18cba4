"""What a C call writes to the process's standard output and error, kept off them and handed back
as text.

Each captured file descriptor points at a temporary file for the length of the call and is
restored on every way out. C's own stdio buffers are flushed on both sides, so the text is the
call's and only the call's. The redirection is process-wide: another thread that writes to the
same descriptor during the call writes into the text. A child forked during the call gets its
descriptors back from restore_after_fork().
"""

import ctypes
import os
import sys
import tempfile

_libc = ctypes.CDLL(None)
_libc.fflush.argtypes = (ctypes.c_void_p,)
_libc.fflush.restype = ctypes.c_int

# While a call runs: (descriptor, its saved duplicate or None when it was closed), for each one
# redirected. A child forked then must not keep writing into the parent's temporary files.
_redirected = []


def _flush_python():
    for stream in (sys.stdout, sys.stderr):
        if stream is not None:
            stream.flush()


def _restore(fd, saved):
    if saved is None:
        os.close(fd)  # it was closed before the call; closed again
    else:
        os.dup2(saved, fd)
        os.close(saved)


def call_capturing(function, args, fds):
    """Returns (function(*args), {fd: text written to fd during the call, decoded as UTF-8}) for
    each descriptor of fds (1 for standard output, 2 for standard error)."""
    _flush_python()
    _libc.fflush(None)  # what C wrote before the call is not the call's
    sinks = {}
    try:
        for fd in fds:
            sinks[fd] = tempfile.TemporaryFile()
        try:
            for fd in fds:
                try:
                    saved = os.dup(fd)
                except OSError:
                    saved = None
                _redirected.append((fd, saved))
                os.dup2(sinks[fd].fileno(), fd)
            result = function(*args)
        finally:
            _libc.fflush(None)  # the call's text may still sit in C's buffers
            while _redirected:
                _restore(*_redirected.pop())
        texts = {}
        for fd, sink in sinks.items():
            sink.seek(0)
            texts[fd] = sink.read().decode("utf-8", "replace")
        return result, texts
    finally:
        for sink in sinks.values():
            sink.close()


def restore_after_fork():
    """In a child forked while a call was capturing: its descriptors as they were before the call."""
    while _redirected:
        _restore(*_redirected.pop())
