// PNG through the codec test kit: the plug-in entry points the picture entries serve, on files the
// kit writes and on files of every colour type and depth built here.
#include <algorithm>

#include "core/bytes.h"
#include "io/formats.h"
#include "tests/codecs/png/png_fixture.h"
#include "tests/support/codec_kit.h"

namespace vek::test::png {
namespace {

PngFixture kind(uint8_t colorType, uint8_t depth, bool interlace) {
    PngFixture s{9, 6, colorType, depth, interlace};
    const uint32_t n = s.width * s.height * uint32_t(channelsOf(colorType));
    const uint32_t range = colorType == SPNG_COLOR_TYPE_INDEXED ? 3 : 1u << depth;
    for (uint32_t i = 0; i < n; ++i) s.samples.push_back(i * 7 % range);
    if (colorType == SPNG_COLOR_TYPE_INDEXED) s.palette = {{9, 8, 7, 255}, {200, 100, 0, 0}, {1, 2, 250, 128}};
    return s;
}

std::vector<kit::Fixture> handMade(const TempDir &, int) {
    constexpr int kFlips = 400;
    PngFixture keyed = kind(SPNG_COLOR_TYPE_TRUECOLOR, 16, false);
    keyed.key = {{7, 14, 21}};
    return {{"1-bit grey", makePng(kind(SPNG_COLOR_TYPE_GRAYSCALE, 1, false)), kFlips},
            {"2-bit grey, interlaced", makePng(kind(SPNG_COLOR_TYPE_GRAYSCALE, 2, true)), kFlips},
            {"16-bit grey", makePng(kind(SPNG_COLOR_TYPE_GRAYSCALE, 16, false)), kFlips},
            {"4-bit palette with tRNS, interlaced", makePng(kind(SPNG_COLOR_TYPE_INDEXED, 4, true)), kFlips},
            {"16-bit RGB with a tRNS colour", makePng(keyed), kFlips},
            {"8-bit grey and alpha", makePng(kind(SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8, false)), kFlips},
            {"8-bit RGBA, interlaced", makePng(kind(SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, true)), kFlips}};
}

// The picture data end with the last IDAT chunk's data: its check value and the IEND chunk after
// it are not needed to decode the picture, and libspng reads without them.
size_t pictureEnd(const Bytes &file, int) {
    size_t end = file.size();
    for (size_t at = 8; at + 12 <= file.size();) {
        const size_t length = getBe32(&file[at]);
        if (std::equal(&file[at + 4], &file[at + 8], "IDAT")) end = at + 8 + length;
        at += 12 + length;
    }
    return end;
}

const kit::Traits kPng{
    .name = "PNG",
    .codec = formats::of(IMAGEFILE_PNG).codec,
    .readerStop = kit::StopReport::Aborted,
    .rgbWriterStop = kit::StopReport::Aborted,
    .mapWriterStop = kit::StopReport::Aborted,
    .bitmapWriterStop = kit::StopReport::Aborted,
    .fixtures = handMade,
    .pictureEnd = pictureEnd,
};

}  // namespace
}  // namespace vek::test::png

VEK_CODEC_KIT(Png, vek::test::png::kPng);
