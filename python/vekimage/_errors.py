"""The exceptions of vekimage: a status of the library with its sentence.

Where Python programs expect a built-in exception, the exception raised is also one of those:
a file that cannot be found is a FileNotFoundError, a refused argument a ValueError.
"""

import errno
import os

# The library's statuses that Python callers test for (vekimage/types.h).
CANNOT_OPEN = -113
WRITE = -111
BAD_ARG = -126


class Error(Exception):
    """A failure of the library: ``status`` is its code, ``sentence`` its words."""

    def __init__(self, status, sentence, path=None):
        super().__init__(status, sentence, path)
        self.status = status
        self.sentence = sentence
        self.path = path

    def __str__(self):
        return f"{self.path}: {self.sentence}" if self.path is not None else self.sentence


class FileNotFound(Error, FileNotFoundError):
    """The file, or the folder it should go into, does not exist."""


class PermissionDenied(Error, PermissionError):
    """The caller may not read or write the file."""


class IsADirectory(Error, IsADirectoryError):
    """The name is a folder."""


class InvalidArgument(Error, ValueError):
    """The library refused an argument (a size, a layout, an option)."""


_BY_ERRNO = {errno.ENOENT: FileNotFound, errno.EACCES: PermissionDenied, errno.EISDIR: IsADirectory}


def _open_errno(path, writing):
    """Why the system refuses the file, or the folder it should go into (None if it does not)."""
    if writing:
        folder = os.path.dirname(os.fsdecode(path)) or "."
        return None if os.path.isdir(folder) else errno.ENOENT
    if os.path.isdir(path):
        return errno.EISDIR
    try:
        with open(path, "rb"):
            return None
    except OSError as e:
        return e.errno


def error(status, sentence, path=None, writing=False):
    """The exception for a status of a call that named `path` (None when it named no file)."""
    shown = os.fsdecode(path) if isinstance(path, bytes) else path
    if status == BAD_ARG:
        return InvalidArgument(status, sentence, shown)
    # A folder opens for reading on some systems, and the library then finds no picture in it.
    code = _open_errno(path, writing) if path is not None and (status in (CANNOT_OPEN, WRITE) or not writing) else None
    kind = _BY_ERRNO.get(code)
    if kind is None:
        return Error(status, sentence, shown)
    made = kind(status, sentence, shown)
    made.errno, made.strerror, made.filename = code, os.strerror(code), shown
    return made
