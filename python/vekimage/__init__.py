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

import os as _os

from . import _vekimage as _c
from ._errors import Error, FileNotFound, InvalidArgument, IsADirectory, PermissionDenied
from ._vekimage import Picture

__all__ = [
    "Error", "FileNotFound", "InvalidArgument", "IsADirectory", "PermissionDenied",
    "LAYOUTS", "FILTERS", "COMPRESSIONS", "Picture",
    "read", "write", "info", "frames", "write_animation", "formats",
    "convert", "resize", "rotate", "flip", "flop", "crop", "auto_orient",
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


def _source(source):
    """The file's bytes (bytes-like objects, open binary files) and None, or None and its name
    (str and os.PathLike)."""
    if hasattr(source, "read"):
        source = source.read()
    if isinstance(source, (bytes, bytearray, memoryview)):
        return source, None
    return None, _os.fsencode(_os.fspath(source))


def _reader(source):
    """A function that reads a page or frame of `source` with given options."""
    data, path = _source(source)
    if path is None:
        return lambda options: _c.read_memory(data, options)
    return lambda options: _c.read_file(path, options)


def _read_options(page, layout, type=None):
    options = _c.ReadOptions()
    options.type = -1 if type is None else _type_code(type)
    options.index, options.layout = page, _layout(layout)
    return options


def read(source, page=0, layout=None, *, type=None, size=None, pixel_limit=0, memory_limit=0,
         threads=0, header_only=False):
    """Reads one page or frame of a picture file.

    `source` is a file name (str or os.PathLike), the file's bytes (bytes, bytearray, memoryview)
    or an open binary file. `page` counts from 0; `layout` asks for one of LAYOUTS (None: as the
    file holds it); `type` names the file's type (None: found by its content, then by the name's
    extension). `size` = (width, height) lets a reader decode at a reduced scale that still holds
    it; `pixel_limit` and `memory_limit` refuse larger pictures; `header_only` reads the size,
    layout and metadata without the pixels (the picture's array is then None).
    """
    options = _read_options(page, layout, type)
    options.pixel_limit, options.memory_limit, options.threads = pixel_limit, memory_limit, threads
    options.target_width, options.target_height = size or (0, 0)
    options.flags = _c.READ_HEADER_ONLY if header_only else 0
    return _reader(source)(options)


def _write_options(path, type, quality, compression, layout, predictor, level, interlace, dither,
                   colors, background, loop, strip, threads):
    if path is None and type is None:
        raise ValueError("writing to memory needs a type")
    options = _c.WriteOptions()
    options.type = -1 if type is None else _type_code(type)
    options.layout = _layout(layout)
    options.quality = -1 if quality is None else quality
    options.compression = _code(_c.COMPRESSIONS, compression or "default", "compression")
    options.predictor = -1 if predictor is None else int(predictor)
    options.level = -1 if level is None else level
    options.interlace, options.dither, options.colors = int(interlace), int(dither), colors
    options.background, options.loop_count, options.threads = _color(background), loop, threads
    options.flags = _c.WRITE_STRIP_METADATA if strip else 0
    return options


def write(picture, path=None, type=None, *, quality=None, compression=None, layout=None,
          predictor=None, level=None, interlace=False, dither=True, colors=0, background=_WHITE,
          strip=False, threads=0):
    """Writes a picture to the file `path`, or returns the file's bytes when `path` is None.

    `type` is a type name or code (None: from the name's extension; required without a path).
    `quality` 0..100 for lossy coders; `compression` one of COMPRESSIONS that the type has;
    `layout` the layout to write (None: the picture's own if the type holds it, else the nearest);
    `predictor` TIFF's horizontal predictor (None: on for LZW and Deflate of 8-bit samples);
    `level` Deflate effort 0..9; `dither` for reductions; `colors` the most palette entries of a
    reduction; `background` what alpha is flattened on where the type has none; `strip` writes
    no ICC profile, EXIF, comment or resolution.
    """
    options = _write_options(path, type, quality, compression, layout, predictor, level, interlace,
                             dither, colors, background, 0, strip, threads)
    if path is None:
        return _c.write_memory(picture, options)
    _c.write_file(picture, _os.fsencode(_os.fspath(path)), options)
    return None


def write_animation(frames, path=None, delays=None, loop=0, *, type=None, **options):
    """Writes pictures as the frames of an animation (`path`, or bytes returned when None).

    `delays` gives each frame's milliseconds (None: each picture's own ``delay``); `loop` 0 plays
    forever, n plays n times. The other options are those of write().
    """
    frames = list(frames)
    made = _write_options(path, type, options.pop("quality", None), options.pop("compression", None),
                          options.pop("layout", None), None, options.pop("level", None),
                          options.pop("interlace", False), options.pop("dither", True),
                          options.pop("colors", 0), options.pop("background", _WHITE), loop,
                          options.pop("strip", False), options.pop("threads", 0))
    if options:
        raise TypeError(f"write_animation() got unknown options: {', '.join(options)}")
    delays = None if delays is None else [int(d) for d in delays]
    if path is None:
        return _c.write_animation_memory(frames, delays, made)
    _c.write_animation_file(frames, delays, _os.fsencode(_os.fspath(path)), made)
    return None


def frames(source, layout=None, *, type=None):
    """The pages or frames of a file (as read() takes it), one Picture each, in order. The frames
    of an animation are each drawn once, on what the frame before left."""
    data, path = _source(source)
    options = _read_options(0, layout, type)
    if path is None:
        reader = _c.open_frames_memory(data, options)
    else:
        reader = _c.open_frames_file(path, options)
    while (picture := reader.next()) is not None:
        yield picture


def formats():
    """Every file type the library knows: a dict each, with its ``type`` code, ``title``,
    ``names`` and ``extensions`` (the one written first), whether it is ``read`` and ``write``-n,
    and the colour ``modes`` its plug-in writers take."""
    return _c.formats()


_types_by_name = None


def _type_code(type):
    """A type code from a code, a name or an extension ("tiff", "tif", ".tif")."""
    global _types_by_name
    if isinstance(type, int):
        return type
    if _types_by_name is None:
        _types_by_name = {}
        for format in formats():
            for name in format["names"] + format["extensions"]:
                _types_by_name.setdefault(name, format["type"])
    key = str(type).lower().lstrip(".")
    if key not in _types_by_name:
        raise ValueError(f"unknown type {type!r} (vekimage.formats() lists them)")
    return _types_by_name[key]


def _type_name(code):
    return next((f["names"][0] for f in formats() if f["type"] == code and f["names"]), None)


def info(source, page=0):
    """What a file holds, as a dict, without reading its pixels.

    Keys: ``type`` (its first name), ``type_code``, ``found_by`` (type, content or extension),
    ``width``, ``height``, ``layout``, ``alpha``, ``bits`` (per sample, as stored),
    ``palette_count``, ``pages`` (pages or frames; 0 when the file does not count them),
    ``page``, ``delays`` (milliseconds of each frame), ``loop`` (0 forever, -1 when the file gives
    none), ``resolution`` ({``x``, ``y``, ``unit``}), ``orientation`` (EXIF 1..8, 0 for none),
    ``icc`` and ``exif`` (whether present), ``compression``, ``comment`` and ``file`` (the name
    `source` gives, None for bytes and open files): the record of ``vekimage info --json``.
    """
    reader = _reader(source)
    picture = reader(_header_options(page))
    delays = [picture.delay]
    for index in range(1, picture.count if picture.count > 1 and page == 0 else 0):
        delays.append(reader(_header_options(index)).delay)
    x, y, unit = picture.resolution
    return {
        "type": _type_name(picture.file_type), "type_code": picture.file_type, "found_by": picture.found_by,
        "width": picture.width, "height": picture.height, "layout": picture.layout,
        "alpha": picture.layout in ("grey_alpha", "rgba") or picture.transparent_index >= 0,
        "bits": picture.bits_per_sample,
        "palette_count": 0 if picture.palette is None else len(picture.palette),
        "pages": picture.count, "page": picture.index, "delays": delays, "loop": picture.loop_count,
        "resolution": {"x": x, "y": y, "unit": unit}, "orientation": picture.orientation,
        "icc": picture.icc is not None, "exif": picture.exif is not None,
        "compression": picture.compression, "comment": picture.comment,
        "file": _os.fspath(source) if isinstance(source, (str, _os.PathLike)) else None,
    }


def _header_options(page):
    options = _read_options(page, None)
    options.flags = _c.READ_HEADER_ONLY
    return options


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


def resize(picture, width=None, height=None, *, filter="default", threads=0):
    """The picture resampled to width x height; with one of them None, the other keeps the aspect.

    `filter` is one of FILTERS: default (lanczos3 to reduce, mitchell to enlarge), box, linear,
    lanczos3, mitchell, nearest.
    """
    if width is None and height is None:
        raise ValueError("resize() needs a width or a height")
    if width is None:
        width = max(1, round(picture.width * height / picture.height))
    if height is None:
        height = max(1, round(picture.height * width / picture.width))
    return _c.resize(picture, width, height, _convert_options(filter=filter, threads=threads))


def rotate(picture, degrees, *, background=_WHITE, threads=0):
    """The picture turned clockwise: multiples of 90 exactly, other angles on a canvas that holds
    the whole turned picture, its corners filled with `background`."""
    return _c.rotate(picture, float(degrees), _convert_options(background=background, threads=threads))


def crop(picture, x, y, width, height):
    """The width x height part of the picture whose top left corner is (x, y)."""
    return _c.crop(picture, x, y, width, height)


def flip(picture):
    """The picture mirrored top to bottom."""
    return _c.flip(picture)


def flop(picture):
    """The picture mirrored left to right."""
    return _c.flop(picture)


def auto_orient(picture):
    """The picture turned upright by its EXIF orientation (which becomes 1)."""
    return _c.auto_orient(picture)
