"""vekimage for Python: pictures as NumPy arrays, read and written by libvekimage.

A Picture holds its pixels as a NumPy array (``picture.array``; ``numpy.asarray(picture)`` gives
the same): H x W x C ``uint8`` for grey + alpha (C = 2), RGB (3) and RGBA (4), H x W ``uint8``
for grey and for indexed pictures (the indices; the palette is ``picture.palette``), and H x W
``bool`` for bilevel pictures, True for white. Whole-byte layouts are views on the library's own
pixels, without a copy; bilevel pictures stay packed (one bit a pixel, ``picture.bits``) and
their boolean array is made on first use, read-only.

Reading, writing and conversions release the GIL, and Ctrl-C stops them (KeyboardInterrupt).
Failures raise vekimage.Error (``status``, ``sentence``), which is also FileNotFoundError,
PermissionError, IsADirectoryError or ValueError where those say what happened.
"""

from . import _vekimage as _c
from ._errors import Error, FileNotFound, InvalidArgument, IsADirectory, PermissionDenied
from ._vekimage import Picture

__all__ = [
    "Error", "FileNotFound", "InvalidArgument", "IsADirectory", "PermissionDenied",
    "LAYOUTS", "FILTERS", "COMPRESSIONS", "Picture", "convert",
]

#: Layouts: bilevel, grey, grey_alpha, indexed, rgb, rgba.
LAYOUTS = tuple(_c.LAYOUTS)
#: Resampling filters of resize(): default (lanczos3 to reduce, mitchell to enlarge), box, linear, ...
FILTERS = tuple(_c.FILTERS)
#: Compressions of write(); each type takes those it has.
COMPRESSIONS = tuple(_c.COMPRESSIONS)

_WHITE = (255, 255, 255, 255)


def _code(table, name, what):
    if name not in table:
        raise ValueError(f"unknown {what} {name!r} (one of {', '.join(table)})")
    return table[name]


def _layout(layout):
    return 0 if layout is None else _code(_c.LAYOUTS, layout, "layout")


def _color(color):
    color = tuple(color)
    if len(color) not in (3, 4):
        raise ValueError("a colour is (r, g, b) or (r, g, b, a)")
    return color + (255,) if len(color) == 3 else color


def _convert_options(dither=True, colors=0, background=_WHITE, filter="default", threads=0):
    options = _c.ConvertOptions()
    options.dither, options.colors, options.background = int(dither), colors, _color(background)
    options.filter, options.threads = _code(_c.FILTERS, filter, "filter"), threads
    return options


def convert(picture, layout, *, dither=True, colors=0, background=_WHITE, threads=0):
    """The picture in another of LAYOUTS: exact where the colours fit, else reduced (median cut,
    error diffusion when `dither`, at most `colors` entries for indexed); alpha is laid over
    `background` for layouts without it."""
    options = _convert_options(dither, colors, background, threads=threads)
    return _c.convert(picture, _code(_c.LAYOUTS, layout, "layout"), options)

