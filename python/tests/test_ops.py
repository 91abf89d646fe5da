"""Conversions and geometry through the package: the layouts and options reach the library and
the results are new pictures."""

import itertools

import numpy as np
import pytest

import vekimage
from conftest import card


@pytest.mark.parametrize("source, target", itertools.product(vekimage.LAYOUTS, repeat=2))
def test_every_layout_converts_to_every_other(source, target):
    picture = card(source)
    before = picture.copy().array
    result = vekimage.convert(picture, target)
    assert (result.layout, result.width, result.height) == (target, picture.width, picture.height)
    np.testing.assert_array_equal(picture.array, before)


def test_colours_that_fit_a_palette_come_back_exactly():
    picture = card("rgb")
    indexed = vekimage.convert(picture, "indexed")
    np.testing.assert_array_equal(indexed.palette[indexed.array][..., :3], picture.array)
    np.testing.assert_array_equal(vekimage.convert(indexed, "rgb").array, picture.array)


@pytest.mark.parametrize("background", [(255, 255, 255), (0, 0, 0), (10, 200, 30, 255)])
def test_alpha_is_laid_over_the_background_given(background):
    pixels = np.array([[[200, 100, 50, 0], [200, 100, 50, 255], [200, 100, 50, 128]]], np.uint8)
    flat = vekimage.convert(vekimage.Picture(pixels), "rgb", background=background).array[0].astype(int)
    assert flat[0].tolist() == list(background[:3]) and flat[1].tolist() == [200, 100, 50]
    expected = (np.array([200, 100, 50]) * 128 + np.array(background[:3]) * 127) / 255
    assert np.abs(flat[2] - expected).max() <= 1


def test_a_reduction_keeps_to_the_colours_asked():
    ramp = np.dstack(np.meshgrid(np.arange(64) * 4, np.arange(64) * 4) + [np.full((64, 64), 77)]).astype(np.uint8)
    for dither in (True, False):
        reduced = vekimage.convert(vekimage.Picture(ramp), "indexed", colors=16, dither=dither)
        assert len(reduced.palette) <= 16 and reduced.array.max() < len(reduced.palette)


@pytest.mark.parametrize("call, message", [
    (lambda p: vekimage.convert(p, "cmyk"), "unknown layout"),
    (lambda p: vekimage.convert(p, "rgb", background=(1, 2)), "colour"),
    (lambda p: vekimage.resize(p, 10, 10, filter="bicubic"), "unknown filter"),
    (lambda p: vekimage.resize(p), "a width or a height"),
    (lambda p: vekimage.crop(p, 40, 0, 20, 5), "out of range"),  # one that overlaps is clipped
])
def test_unknown_names_are_value_errors(call, message):
    with pytest.raises(ValueError, match=message):
        call(card("rgb"))


TURNS = [  # (call, the same on the array)
    (lambda p: vekimage.flip(p), lambda a: a[::-1]),
    (lambda p: vekimage.flop(p), lambda a: a[:, ::-1]),
    (lambda p: vekimage.rotate(p, 90), lambda a: np.rot90(a, -1)),
    (lambda p: vekimage.rotate(p, 180), lambda a: np.rot90(a, 2)),
    (lambda p: vekimage.rotate(p, 270), lambda a: np.rot90(a, 1)),
    (lambda p: vekimage.rotate(p, -90), lambda a: np.rot90(a, 1)),
    (lambda p: vekimage.crop(p, 3, 5, 17, 9), lambda a: a[5:14, 3:20]),
    (lambda p: vekimage.crop(p, 9, 0, 1, 23), lambda a: a[:, 9:10]),
]


@pytest.mark.parametrize("layout", vekimage.LAYOUTS)
@pytest.mark.parametrize("turn", range(len(TURNS)))
def test_turns_mirrors_and_crops_move_pixels_as_numpy_does(layout, turn):
    call, same = TURNS[turn]
    picture = card(layout)
    result = call(picture)
    assert result.layout == layout
    np.testing.assert_array_equal(result.array, same(picture.array))


@pytest.mark.parametrize("orientation, same", [
    (1, lambda a: a), (3, lambda a: np.rot90(a, 2)), (6, lambda a: np.rot90(a, -1)), (8, lambda a: np.rot90(a, 1)),
    (2, lambda a: a[:, ::-1]), (4, lambda a: a[::-1]),
])
def test_auto_orient_turns_the_picture_upright(orientation, same):
    picture = card("rgb")
    picture.orientation = orientation
    upright = vekimage.auto_orient(picture)
    assert upright.orientation == 1
    np.testing.assert_array_equal(upright.array, same(picture.array))


def test_other_angles_turn_on_a_canvas_filled_with_the_background():
    picture = vekimage.Picture(np.zeros((40, 60, 3), np.uint8))
    turned = vekimage.rotate(picture, 30, background=(0, 128, 255))
    assert turned.width > 60 and turned.height > 40
    assert turned.array[0, 0].tolist() == [0, 128, 255]
    assert turned.array[turned.height // 2, turned.width // 2].tolist() == [0, 0, 0]


@pytest.mark.parametrize("filter", vekimage.FILTERS)
@pytest.mark.parametrize("layout", vekimage.LAYOUTS)
def test_every_filter_resizes_every_layout(filter, layout):
    small = vekimage.resize(card(layout), 20, 11, filter=filter)
    large = vekimage.resize(card(layout), 80, filter=filter)
    assert (small.width, small.height, large.width, large.height) == (20, 11, 80, 50)
    if filter == "nearest":
        assert small.layout == layout


def test_a_flat_colour_stays_that_colour_through_every_filter():
    flat = vekimage.Picture(np.full((30, 40, 3), (12, 200, 99), np.uint8))
    for filter in vekimage.FILTERS:
        for size in ((13, 7), (97, 61)):
            assert np.unique(vekimage.resize(flat, *size, filter=filter).array.reshape(-1, 3), axis=0).tolist() == \
                [[12, 200, 99]], filter
