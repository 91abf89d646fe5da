"""Pictures made from NumPy arrays, their pixels seen without a copy, their palette and metadata."""

import sys

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st
from PIL import Image

import vekimage
from vekimage import _vekimage

SHAPES = [  # (shape, dtype, layout)
    ((3, 5), np.bool_, "bilevel"),
    ((3, 5), np.uint8, "grey"),
    ((3, 5, 2), np.uint8, "grey_alpha"),
    ((3, 5, 3), np.uint8, "rgb"),
    ((3, 5, 4), np.uint8, "rgba"),
]


def random_pixels(layout, height, width, seed, step):
    """Pixels of a layout: every `step`-th row and column of a larger array, so that both are strided."""
    shape, dtype, _ = next(s for s in SHAPES if s[2] == layout)
    full = np.random.default_rng(seed).integers(0, 256, (height * step, width * step) + shape[2:])
    return (full % 2 == 1 if dtype is np.bool_ else full.astype(np.uint8))[::step, ::step]


@given(st.sampled_from([s[2] for s in SHAPES]), st.integers(1, 40), st.integers(1, 40), st.integers(0, 2**32 - 1),
       st.integers(1, 3))
@settings(max_examples=200, deadline=None)
def test_every_array_comes_back_as_it_went_in(layout, height, width, seed, step):
    pixels = random_pixels(layout, height, width, seed, step)
    picture = vekimage.Picture(pixels)
    assert picture.array.dtype == pixels.dtype
    np.testing.assert_array_equal(picture.array, pixels)
    np.testing.assert_array_equal(np.asarray(picture), pixels)


@pytest.mark.parametrize("shape, dtype, layout", SHAPES)
def test_the_layout_follows_the_shape_and_type(shape, dtype, layout):
    picture = vekimage.Picture(np.zeros(shape, dtype))
    assert (picture.layout, picture.width, picture.height, picture.shape) == (layout, 5, 3, shape)


def test_whole_byte_pixels_are_the_pictures_own():
    picture = vekimage.Picture(np.zeros((4, 6, 3), np.uint8))
    view = np.asarray(picture)
    view[1, 2] = (10, 20, 30)
    assert picture.copy().array[1, 2].tolist() == [10, 20, 30]
    assert np.shares_memory(view, picture.array)


def test_a_view_keeps_its_picture_alive():
    picture = vekimage.Picture(np.full((2, 3), 7, np.uint8))
    view = picture.array
    del picture
    assert view.tolist() == [[7, 7, 7], [7, 7, 7]]


def test_bilevel_pixels_are_packed_from_the_left_with_white_as_one():
    row = [True] + [False] * 7 + [True, False]
    picture = vekimage.Picture(np.array([row, [False] * 9 + [True]]))
    bits = picture.bits
    assert bits[:, :2].tolist() == [[0x80, 0x80], [0x00, 0x40]]
    assert not picture.array.flags.writeable and not bits.flags.writeable
    assert picture.array is picture.array


def test_an_indexed_picture_keeps_its_palette():
    picture = vekimage.Picture(np.array([[0, 1], [2, 1]], np.uint8), palette=[(255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 255)])
    assert picture.layout == "indexed"
    assert picture.palette.tolist() == [[255, 0, 0, 255], [0, 255, 0, 128], [0, 0, 255, 255]]
    picture.transparent_index = 2
    assert picture.palette[2, 3] == 0 and picture.transparent_index == 2
    picture.transparent_index = -1
    assert picture.palette[2, 3] == 255


@pytest.mark.parametrize("pixels, options, message", [
    (np.zeros((2, 2), np.float32), {}, "uint8"),
    (np.zeros((2, 2, 5), np.uint8), {}, "samples"),
    (np.zeros((2, 2, 2, 2), np.uint8), {}, "samples"),
    (np.zeros((2, 2, 3), np.uint8), {"layout": "rgba"}, "rgb picture"),
    (np.zeros((2, 2), np.uint8), {"layout": "indexed"}, "palette"),
    (np.array([[0, 3]], np.uint8), {"palette": [(0, 0, 0), (9, 9, 9)]}, "beyond the palette"),
    (np.zeros((2, 2), np.uint8), {"palette": [(0, 0, 300)]}, "0 to 255"),
    (np.zeros((2, 2), np.uint8), {"layout": "cmyk"}, "unknown layout 'cmyk'"),
])
def test_arrays_that_make_no_picture_are_refused(pixels, options, message):
    with pytest.raises(ValueError, match=message):
        vekimage.Picture(pixels, **options)


def test_an_empty_array_is_refused_by_the_library_with_its_status():
    with pytest.raises(vekimage.InvalidArgument) as caught:
        vekimage.Picture(np.zeros((0, 4), np.uint8))
    error = caught.value
    assert error.status == -126 and isinstance(error, ValueError)
    assert error.sentence == _vekimage.status_text(-126) and str(error) == error.sentence and error.sentence


@pytest.mark.parametrize("shape, dtype, mode", [
    ((3, 5), np.bool_, "1"), ((3, 5), np.uint8, "L"), ((3, 5, 2), np.uint8, "LA"),
    ((3, 5, 3), np.uint8, "RGB"), ((3, 5, 4), np.uint8, "RGBA"),
])
def test_pillow_takes_pictures_and_gives_arrays_back(shape, dtype, mode):
    pixels = (np.arange(np.prod(shape)).reshape(shape) * 37 % 256).astype(dtype)
    image = Image.fromarray(vekimage.Picture(pixels))
    assert image.mode == mode
    np.testing.assert_array_equal(vekimage.Picture(np.asarray(image)).array, pixels)


def test_metadata_are_kept_as_set():
    picture = vekimage.Picture(np.zeros((2, 2, 3), np.uint8))
    assert (picture.icc, picture.exif, picture.comment, picture.orientation) == (None, None, None, 0)
    picture.icc, picture.exif = b"\x00icc", b"MM\x00*"
    picture.comment = "caf\udce9 \u00e9"  # a byte that is no UTF-8 survives
    picture.resolution = (300.0, 150.0, "inch")
    picture.orientation, picture.delay, picture.disposal = 6, 40, "previous"
    copy = picture.copy()
    assert (copy.icc, copy.exif, copy.comment) == (b"\x00icc", b"MM\x00*", "caf\udce9 \u00e9")
    assert (copy.resolution, copy.orientation, copy.delay, copy.disposal) == ((300.0, 150.0, "inch"), 6, 40, "previous")
    picture.icc = None
    assert picture.icc is None


def test_pictures_made_and_dropped_leave_nothing_behind():
    before = _vekimage.outstanding_allocations()
    pixels = np.zeros((8, 8, 3), np.uint8)
    base = sys.getrefcount(pixels)
    for _ in range(10_000):
        picture = vekimage.Picture(pixels)
        picture.array[0, 0, 0] = 1
        del picture
    assert _vekimage.outstanding_allocations() == before
    assert sys.getrefcount(pixels) == base
