"""What the tests of the Python package share: sample pictures of every layout, peers run as
programs, and the C library's own programs."""

import os
import shutil
import subprocess

import numpy as np
import pytest
from hypothesis import settings

import vekimage

# Examples are not kept between runs: no database in the source tree.
settings.register_profile("vekimage", database=None)
settings.load_profile("vekimage")


def require_peer(program):
    """The peer's path; a missing peer skips the test on a developer's machine and fails in CI."""
    path = shutil.which(program)
    if path is None:
        message = f"{program} is not installed"
        if os.environ.get("CI"):
            pytest.fail(message)
        pytest.skip(message)
    return path


def run(*command):
    return subprocess.run(command, check=True, capture_output=True).stdout


def card(layout, width=37, height=23):
    """A small picture of a layout with few colours, so that every type can hold it exactly."""
    y, x = np.mgrid[0:height, 0:width]
    band = (x * 4 // width + 4 * (y * 2 // height)) % 8
    colours = np.array([(0, 0, 0), (255, 255, 255), (255, 0, 0), (0, 255, 0), (0, 0, 255),
                        (255, 255, 0), (0, 255, 255), (128, 128, 128)], np.uint8)
    rgb = colours[band]
    if layout == "bilevel":
        return vekimage.Picture(band % 2 == 1)
    if layout == "grey":
        return vekimage.Picture((band * 32).astype(np.uint8))
    if layout == "indexed":
        return vekimage.Picture(band.astype(np.uint8), palette=colours)
    if layout == "rgb":
        return vekimage.Picture(rgb)
    alpha = np.where(x < width // 2, 255, 128).astype(np.uint8)
    if layout == "grey_alpha":
        return vekimage.Picture(np.dstack([(band * 32).astype(np.uint8), alpha]))
    return vekimage.Picture(np.dstack([rgb, alpha]))


@pytest.fixture(scope="session")
def tool():
    return os.environ.get("VEK_TOOL") or shutil.which("vekimage")


@pytest.fixture(scope="session")
def picture_copy():
    return os.environ["VEK_PICTURE_COPY"]
