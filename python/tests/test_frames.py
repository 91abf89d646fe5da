"""Pages and frames: frames() walks a file, write_animation() makes one."""

import numpy as np
import pytest
from PIL import Image

import vekimage
from conftest import card


def moving(count, width=31, height=17):
    """Indexed frames whose stripes move one step a frame."""
    palette = [(0, 0, 0), (255, 255, 255), (255, 0, 0), (0, 0, 255)]
    x = np.arange(width)
    return [vekimage.Picture(np.tile(((x + i) // 3 % 4).astype(np.uint8), (height, 1)), palette=palette)
            for i in range(count)]


def test_frames_walks_every_page_of_a_tiff_pillow_wrote(tmp_path):
    path = tmp_path / "pages.tif"
    pages = [Image.fromarray(np.full((9 + i, 12, 3), 40 * i, np.uint8)) for i in range(4)]
    pages[0].save(path, save_all=True, append_images=pages[1:])
    read = list(vekimage.frames(path))
    assert [p.index for p in read] == [0, 1, 2, 3] and {p.count for p in read} == {4}
    for page, picture in zip(pages, read):
        np.testing.assert_array_equal(picture.array, np.asarray(page))


def test_an_animation_written_comes_back_frame_by_frame(tmp_path):
    frames = moving(5)
    path = tmp_path / "moving.gif"
    vekimage.write_animation(frames, path, delays=[100, 200, 300, 400, 500], loop=3)
    read = list(vekimage.frames(path))
    assert [p.delay for p in read] == [100, 200, 300, 400, 500]
    assert read[0].loop_count == 3 and len(read) == 5
    for made, back in zip(frames, read):
        np.testing.assert_array_equal(back.palette[back.array][..., :3], made.palette[made.array][..., :3])
    assert [f.delay for f in frames] == [0] * 5  # the caller's pictures keep their own delays


def test_pillow_sees_the_animation_as_written(tmp_path):
    data = vekimage.write_animation(moving(3), delays=[40, 80, 120], loop=0, type=7)
    path = tmp_path / "moving.gif"
    path.write_bytes(data)
    with Image.open(path) as image:
        assert image.n_frames == 3
        durations = []
        for i in range(3):
            image.seek(i)
            durations.append(image.info["duration"])
        assert durations == [40, 80, 120] and image.info.get("loop") == 0


def test_frames_of_a_still_is_the_still():
    data = vekimage.write(card("rgb"), type=9)
    assert len(list(vekimage.frames(data, type=9))) == 1


@pytest.mark.parametrize("from_memory", [False, True])
def test_frames_in_order_are_the_frames_read_by_their_page(tmp_path, from_memory):
    made = moving(6)
    for i, frame in enumerate(made):  # later frames change only a few columns
        frame.array[:, : 3 * i] = made[0].array[:, : 3 * i]
    path = tmp_path / "moving.gif"
    vekimage.write_animation(made, path, delays=[50] * 6)
    source = path.read_bytes() if from_memory else path
    read = list(vekimage.frames(source, "rgba"))
    assert [p.index for p in read] == list(range(6))
    for i, picture in enumerate(read):
        np.testing.assert_array_equal(picture.array, vekimage.read(path, page=i, layout="rgba").array)
