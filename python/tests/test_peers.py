"""Reads equal to Pillow's for the formats Pillow reads, both ways: files Pillow and ImageMagick
wrote, read by vekimage; files vekimage wrote, read by Pillow."""

import numpy as np
import pytest
from PIL import Image

import vekimage
from conftest import card, require_peer, run


def pillow_array(image):
    """Pillow's pixels in vekimage's form: palettes applied, bilevel as booleans."""
    if image.mode == "P":
        return np.asarray(image.convert("RGBA" if "transparency" in image.info else "RGB"))
    return np.asarray(image)


def our_array(picture):
    if picture.layout == "indexed":
        colours = picture.palette[picture.array]
        return colours if picture.transparent_index >= 0 else colours[..., :3]
    return picture.array


def photo(width=61, height=43):
    """Smooth colours with detail, as a photograph has them."""
    y, x = np.mgrid[0:height, 0:width]
    return np.dstack([x * 255 // width, y * 255 // height, (x * y) % 256]).astype(np.uint8)


PILLOW_FILES = [  # (extension, Pillow mode, save options)
    *(("png", mode, {}) for mode in ("RGB", "RGBA", "L", "LA", "P", "1")),
    ("bmp", "RGB", {}), ("bmp", "P", {}), ("bmp", "L", {}), ("bmp", "1", {}),
    ("gif", "P", {}), ("gif", "L", {}),
    ("tif", "RGB", {}), ("tif", "RGBA", {}), ("tif", "L", {}), ("tif", "P", {}),
    ("tif", "1", {"compression": "group4"}), ("tif", "RGB", {"compression": "tiff_lzw"}),
    ("tif", "LA", {"compression": "tiff_deflate"}),
    ("jpg", "RGB", {"quality": 90}), ("jpg", "L", {"quality": 75}),
]


def pillow_image(mode):
    image = Image.fromarray(photo())
    if mode == "P":
        return image.quantize(64)
    return image.convert(mode)


@pytest.mark.parametrize("extension, mode, options", PILLOW_FILES)
def test_files_pillow_writes_read_as_pillow_reads_them(tmp_path, extension, mode, options):
    path = tmp_path / f"pillow.{extension}"
    pillow_image(mode).save(path, **options)
    with Image.open(path) as image:
        np.testing.assert_array_equal(our_array(vekimage.read(path)), pillow_array(image))


IMAGEMAGICK_FILES = [
    ("bmp", ["-type", "TrueColor"]), ("bmp", ["-type", "Palette"]), ("gif", []),
    ("tif", ["-compress", "lzw"]), ("tif", ["-type", "Bilevel", "-compress", "Group4"]),
    ("tif", ["-alpha", "set", "-channel", "A", "-evaluate", "set", "50%"]),
    ("jpg", ["-quality", "85"]),
    ("jpg", ["-colorspace", "Gray"]),
]


@pytest.mark.parametrize("extension, options", IMAGEMAGICK_FILES)
def test_files_imagemagick_writes_read_as_pillow_reads_them(tmp_path, extension, options):
    convert = require_peer("convert")
    path = tmp_path / f"magick.{extension}"
    run(convert, "-size", "53x37", "gradient:red-blue", "-swirl", "90", "-depth", "8", *options, str(path))
    with Image.open(path) as image:
        np.testing.assert_array_equal(our_array(vekimage.read(path)), pillow_array(image))


def test_the_first_frame_of_an_animation_reads_as_pillows(tmp_path):
    path = tmp_path / "moving.gif"
    frames = [Image.fromarray(np.roll(photo(), 7 * i, axis=1)).quantize(32) for i in range(3)]
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=80, loop=0)
    with Image.open(path) as image:
        np.testing.assert_array_equal(our_array(vekimage.read(path)), pillow_array(image))


@pytest.mark.parametrize("extension, layout, mode", [
    ("bmp", "rgb", "RGB"), ("bmp", "indexed", "P"), ("bmp", "grey", "L"), ("gif", "indexed", "P"),
    ("tif", "rgba", "RGBA"), ("tif", "bilevel", "1"), ("tif", "grey", "L"), ("jpg", "grey", "L"), ("jpg", "rgb", "RGB"),
    ("png", "rgb", "RGB"), ("png", "rgba", "RGBA"), ("png", "grey", "L"), ("png", "grey_alpha", "LA"),
    ("png", "indexed", "P"), ("png", "bilevel", "1"), ("webp", "rgb", "RGB"), ("webp", "rgba", "RGBA"),
    ("ppm", "rgb", "RGB"), ("pgm", "grey", "L"), ("pbm", "bilevel", "1"),
])
def test_files_vekimage_writes_read_by_pillow(tmp_path, extension, layout, mode):
    picture = card(layout)
    path = tmp_path / f"ours.{extension}"
    vekimage.write(picture, path, quality=95)
    back = vekimage.read(path)
    with Image.open(path) as image:
        assert image.mode == mode
        np.testing.assert_array_equal(pillow_array(image), our_array(back))
