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
])
def test_unknown_names_are_value_errors(call, message):
    with pytest.raises(ValueError, match=message):
        call(card("rgb"))
