// Helpers for the tests of the picture API: pictures owned, made from a rule, compared; a stop
// callback that counts its calls.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/support/test_support.h"
#include "vekimage/picture.h"

namespace vek::test {

struct PictureDeleter {
    void operator()(VekPicture *p) const { vekPicture_free(p); }
};
using PicturePtr = std::unique_ptr<VekPicture, PictureDeleter>;

// A read through vekPicture_read or vekPicture_readMemory; the picture is null unless status is 0.
struct PictureRead {
    int status = 0;
    PicturePtr picture;
};
PictureRead readPicture(const std::string &path, const VekReadOptions *options = nullptr);
PictureRead readPictureMemory(const Bytes &bytes, const VekReadOptions *options = nullptr);
// Options with the defaults and a type of the caller's.
VekReadOptions readOptions(int type = -1);
VekWriteOptions writeOptions(int type = -1, int layout = VEK_LAYOUT_AS_FILE);

// A picture of a layout whose sample c of pixel (x, y) is value(x, y, c) (bilevel: bit 0 or 1;
// indexed: an index into `paletteCount` entries of palette(i)).
using SampleRule = std::function<int(int x, int y, int c)>;
PicturePtr makePicture(int32_t width, int32_t height, int layout, const SampleRule &value, int paletteCount = 0,
                       const std::function<VekColor(int)> &palette = {});
// A few distinct colours, greys or bits over the picture, the same for every layout.
PicturePtr testPicture(int layout, int32_t width = 13, int32_t height = 7);

// The pixel rows without the stride's padding (bilevel: the padding bits cleared).
Bytes pictureRows(const VekPicture &p);
// The picture's colours, pixel by pixel: its rows converted to RGBA.
Bytes rgbaRows(const VekPicture &p);
// Size, layout, palette (indexed) and pixels equal.
void expectSamePixels(const VekPicture &expected, const VekPicture &actual);

// A grey or RGB picture as binary PGM or PPM, for the peers that take netpbm files.
Bytes pnmOf(const VekPicture &p);
// The picture's samples in the layout's channel order without padding, alpha included
// (bilevel and indexed pictures as RGB).
Bytes pictureSamples(const VekPicture &p);
// What ImageMagick's identify says of a file for a format such as "%w %h" (first frame).
std::string magickIdentify(const std::string &path, const std::string &format);
// ImageMagick's decoding of a frame (the first by default) as 8-bit samples in the map given
// ("rgba", "rgb", "gray"); empty when it fails.
Bytes magickSamples(const std::string &path, const std::string &map, int frame = 0);

// A stop callback that answers 1 from its call number `stopAt` on (never when negative).
struct CountingStop {
    int stopAt = -1;
    int calls = 0;
    static int answer(void *context, int total, int index);
    void install(VekReadOptions &o) { o.stop = answer, o.stopContext = this; }
    void install(VekWriteOptions &o) { o.stop = answer, o.stopContext = this; }
};

}  // namespace vek::test
