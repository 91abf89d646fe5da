"""Reading and writing through NumPy: every format there and back, the same bytes as the C
library's own program, memory and files alike, and the read options."""

import json
import subprocess

import numpy as np
import pytest

import vekimage
from conftest import card
from vekimage import _vekimage

# Every type the library reads and writes; lossy ones come back near their input.
WRITTEN = sorted(f["type"] for f in vekimage.formats() if f["read"] and f["write"])
LOSSY = {f["type"] for f in vekimage.formats() if set(f["names"]) & {"jpeg", "webp"}}
# Img 24-bit pictures are three plane files beside each other, which memory cannot hold.
ONE_FILE = [t for t in WRITTEN if t != 12]
# Types whose pixels are opaque or transparent, nothing between: alpha below 128 is transparent.
BINARY_ALPHA = {7}


def shown(picture):
    """The pixels as RGBA with alpha opaque or transparent, transparent pixels all zero."""
    rgba = vekimage.convert(picture, "rgba").array.copy()
    rgba[..., 3] = np.where(rgba[..., 3] < 128, 0, 255)
    rgba[rgba[..., 3] == 0] = 0
    return rgba


def expected(picture, layout):
    return vekimage.convert(picture, layout).array


@pytest.mark.parametrize("type", WRITTEN)
@pytest.mark.parametrize("layout", vekimage.LAYOUTS)
def test_every_type_comes_back_through_numpy(tmp_path, type, layout):
    picture = card(layout)
    path = tmp_path / f"card.{type}"
    vekimage.write(picture, path, type=type)
    back = vekimage.read(path, type=type)
    assert (back.width, back.height, back.file_type) == (picture.width, picture.height, type)
    want = expected(picture, back.layout)
    if type in BINARY_ALPHA and layout in ("grey_alpha", "rgba"):
        np.testing.assert_array_equal(shown(back), shown(picture))
    elif type in LOSSY:
        # Sharp edges of saturated colours cost a JPEG most; a wrong channel or row costs ten times more.
        assert np.abs(back.array.astype(int) - want).mean() < 16
    else:
        np.testing.assert_array_equal(back.array, want)


@pytest.mark.parametrize("type", ONE_FILE)
def test_memory_and_files_give_the_same(tmp_path, type):
    picture = card("rgb")
    path = tmp_path / "card"
    vekimage.write(picture, path, type=type)
    data = vekimage.write(picture, type=type)
    assert data == path.read_bytes()
    from_file, from_memory = vekimage.read(path, type=type), vekimage.read(data, type=type)
    np.testing.assert_array_equal(from_file.array, from_memory.array)
    assert (from_file.layout, from_file.resolution) == (from_memory.layout, from_memory.resolution)
    with open(path, "rb") as opened:
        np.testing.assert_array_equal(vekimage.read(opened, type=type).array, from_file.array)


@pytest.mark.parametrize("type, layout, quality, compression", [
    (0, "rgb", None, "lzw"), (0, "bilevel", None, "group4"), (0, "grey", None, "deflate"),
    (18, "rgb", 85, None), (18, "grey", 30, None), (7, "indexed", None, None), (9, "rgba", None, None),
    (5, "indexed", None, None), (19, "bilevel", None, None),
])
def test_the_bytes_are_the_c_librarys(tmp_path, picture_copy, type, layout, quality, compression):
    source = tmp_path / "in.tif"
    vekimage.write(card(layout, 97, 61), source, type=0, compression="none")
    ours = vekimage.write(vekimage.read(source), type=type, quality=quality, compression=compression)
    theirs = tmp_path / "c.out"
    subprocess.run([picture_copy, str(source), str(theirs), str(type), str(-1 if quality is None else quality),
                    str(_vekimage.COMPRESSIONS[compression or "default"]), "0"], check=True)
    assert ours == theirs.read_bytes()


def test_pages_layouts_and_headers_are_read_as_asked(tmp_path):
    data = vekimage.write(card("indexed", 40, 30), type=7)
    header = vekimage.read(data, header_only=True)
    assert (header.array, header.width, header.height, header.layout) == (None, 40, 30, "indexed")
    assert vekimage.read(data, layout="rgb").layout == "rgb"
    assert vekimage.read(data, type=7).found_by == "type"
    assert vekimage.read(data).found_by == "content"
    with pytest.raises(vekimage.Error):
        vekimage.read(data, page=1)
    with pytest.raises(vekimage.Error):
        vekimage.read(data, pixel_limit=40 * 30 - 1)


def test_metadata_written_come_back(tmp_path):
    picture = card("rgb")
    picture.resolution = (300.0, 300.0, "inch")
    picture.comment = "drawing 4711"
    back = vekimage.read(vekimage.write(picture, type=18, quality=90), type=18)
    assert back.resolution == (300.0, 300.0, "inch") and back.comment == "drawing 4711"
    assert vekimage.read(vekimage.write(picture, type=18, strip=True), type=18).comment is None


INFO_KEYS = {"type", "type_code", "found_by", "width", "height", "layout", "alpha", "bits", "palette_count",
             "pages", "page", "delays", "loop", "resolution", "orientation", "icc", "exif", "compression",
             "comment", "file"}


def test_info_tells_what_a_file_holds(tmp_path):
    picture = card("indexed", 40, 30)
    picture.resolution = (72.0, 72.0, "inch")
    path = tmp_path / "card.tif"
    vekimage.write(picture, path, compression="lzw")
    record = vekimage.info(path)
    assert set(record) == INFO_KEYS
    assert record["type_code"] in {f["type"] for f in vekimage.formats() if "tiff" in f["names"] + f["extensions"]}
    assert (record["width"], record["height"], record["layout"]) == (40, 30, "indexed")
    assert record["palette_count"] == len(vekimage.read(path).palette) >= 8
    assert (record["alpha"], record["pages"], record["file"], record["found_by"]) == (False, 1, str(path), "content")
    assert record["resolution"] == {"x": 72.0, "y": 72.0, "unit": "inch"} and record["compression"] == "lzw"
    from_memory = vekimage.info(path.read_bytes())
    assert from_memory == {**record, "file": None}


def tool_record(tool, argument, stdin=None):
    return json.loads(subprocess.run([tool, "info", "--json", argument], input=stdin, check=True,
                                     capture_output=True).stdout)


def test_info_is_the_record_of_the_tools_info_json(tmp_path, tool):
    files = []
    for format in (f for f in vekimage.formats() if f["type"] in WRITTEN):
        extension = (format["extensions"] or format["names"])[0]
        for layout in vekimage.LAYOUTS:
            path = tmp_path / f"{layout}-{format['type']}.{extension}"
            vekimage.write(card(layout), path, type=format["type"])
            files.append((path, 0))
    animation = tmp_path / "anim.gif"
    vekimage.write_animation([card("indexed"), card("rgb")], animation, delays=[70, 120], loop=3)
    files += [(animation, 0), (animation, 1)]
    for path, page in files:
        argument = f"{path}[{page}]" if page else str(path)
        assert tool_record(tool, argument) == vekimage.info(path, page=page), argument
    data = animation.read_bytes()
    assert tool_record(tool, "-", data) == {**vekimage.info(data), "file": "-"}


def test_types_go_by_their_codes_names_and_extensions():
    formats = vekimage.formats()
    assert len({f["type"] for f in formats}) == len(formats)
    data = vekimage.write(card("rgb"), type="bmp")
    assert vekimage.read(data, type=".bmp").file_type == vekimage.read(data, type=9).file_type == 9
    assert vekimage.info(vekimage.write(card("rgb"), type="jpg"))["type"] == "jpeg"
    with pytest.raises(ValueError, match="unknown type"):
        vekimage.write(card("rgb"), type="heic")
