"""Failures as the exceptions Python programs expect, with the library's status and sentence."""

import errno

import numpy as np
import pytest

import vekimage
from conftest import card
from vekimage import _vekimage

CANNOT_OPEN, BAD_FORMAT = -113, -119


def test_a_missing_file_is_file_not_found():
    with pytest.raises(FileNotFoundError) as caught:
        vekimage.read("/nonexistent/picture.bmp")
    error = caught.value
    assert isinstance(error, vekimage.Error) and error.errno == errno.ENOENT
    assert (error.status, error.sentence) == (CANNOT_OPEN, _vekimage.status_text(CANNOT_OPEN))
    assert error.filename == "/nonexistent/picture.bmp" and str(error).startswith("/nonexistent/picture.bmp: ")


def test_a_folder_is_a_directory_error(tmp_path):
    with pytest.raises(IsADirectoryError) as caught:
        vekimage.read(tmp_path)
    assert isinstance(caught.value, vekimage.Error)


def test_writing_into_a_missing_folder_is_file_not_found(tmp_path):
    with pytest.raises(FileNotFoundError):
        vekimage.write(card("rgb"), tmp_path / "no" / "such.bmp")


@pytest.mark.parametrize("call, kind, message", [
    (lambda: vekimage.read(b"BM", type="nonsense"), ValueError, "unknown type"),
    (lambda: vekimage.read(b"BM", layout="cmyk"), ValueError, "unknown layout"),
    (lambda: vekimage.read(12345), TypeError, ""),
    (lambda: vekimage.write(card("rgb")), ValueError, "needs a type"),
    (lambda: vekimage.write(card("rgb"), type=9, compression="zip"), ValueError, "unknown compression"),
    (lambda: vekimage.write_animation([card("rgb")], type=7, delays=[1, 2]), ValueError, "one delay a frame"),
    (lambda: vekimage.write_animation([], type=7), ValueError, "needs a frame"),
    (lambda: vekimage.write_animation([card("rgb")], type=7, speed=3), TypeError, "speed"),
])
def test_arguments_python_refuses(call, kind, message):
    with pytest.raises(kind, match=message):
        call()


def test_bytes_of_no_known_type_are_a_bad_format():
    with pytest.raises(vekimage.Error) as caught:
        vekimage.read(b"this is no picture at all, only words" * 4)
    assert caught.value.status == BAD_FORMAT and caught.value.sentence == _vekimage.status_text(BAD_FORMAT)


@pytest.mark.parametrize("type", [0, 3, 7, 9, 18, 5, 10, 2])
@pytest.mark.parametrize("cut", [0.5, 0.9])
def test_a_truncated_file_fails_with_its_sentence(tmp_path, type, cut):
    data = vekimage.write(card("rgb", 120, 90), type=type)
    damaged = data[: int(len(data) * cut)]
    path = tmp_path / "cut"
    path.write_bytes(damaged)
    for source in (damaged, path):
        with pytest.raises(vekimage.Error) as caught:
            vekimage.read(source, type=type)
        assert caught.value.status < 0
        assert caught.value.sentence == _vekimage.status_text(caught.value.status)
