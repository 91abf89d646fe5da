// Sun Raster through the codec test kit, with hand-made files of every depth the reader takes.
#include <algorithm>

#include "color/dither.h"
#include "core/bytes.h"
#include "tests/codecs/sunraster/sunraster_fixture.h"
#include "tests/support/codec_kit.h"

namespace vek::test::sunraster {
namespace {

std::vector<kit::Fixture> handMade(const TempDir &, int) {
    Fixture runs;  // runs carried across rows, the escape byte, a short colour map
    runs.width = 5, runs.height = 4, runs.depth = 4, runs.type = 2;
    runs.map = rampMap(12);
    runs.data = {0x80, 0x06, 0x12, 0x80, 0x00, 0x34, 0x80, 0x02, 0x56, 0x78, 0x9A, 0x80, 0x03, 0xBC};
    Fixture mono;  // no colour map
    mono.width = 20, mono.height = 3, mono.depth = 1;
    mono.data = {0xF0, 0x0F, 0xA0, 0, 1, 2, 3, 0, 0xFF, 0xFF, 0xFF, 0};
    Fixture two;
    two.width = 7, two.height = 2, two.depth = 2;
    two.map = rampMap(4);
    two.data = {0x1B, 0xE4, 0x1B, 0xE4};
    Fixture eight;  // odd width: a pad byte per row; a map of more than 256 entries
    eight.width = 3, eight.height = 3, eight.depth = 8;
    eight.map = rampMap(300);
    eight.data = {1, 2, 3, 0, 255, 254, 253, 0, 7, 7, 7, 0};
    Fixture bgr;  // 24 bits, blue, green, red; rows of 9 bytes and a pad byte
    bgr.width = 3, bgr.height = 2, bgr.depth = 24;
    bgr.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0};
    Fixture xrgb;  // 32 bits, a pad byte first, red, green, blue (type 3); run-length coded as 24-bit
    xrgb.width = 2, xrgb.height = 2, xrgb.depth = 32, xrgb.type = 3;
    xrgb.data = {0, 9, 8, 7, 0, 6, 5, 4, 0, 3, 2, 1, 0, 0x80, 0, 0x7F, 1};
    Fixture runs24;  // 24-bit run-length rows, a run across them
    runs24.width = 4, runs24.height = 2, runs24.depth = 24, runs24.type = 2;
    runs24.data = {0x80, 0x0F, 0x44, 0x80, 0x05, 0x11, 0x80, 0x00, 0x22, 1};
    constexpr int kFlips = 400;
    return {{"4 bits, run-length", makeSun(runs), kFlips},
            {"24 bits", makeSun(bgr), kFlips},
            {"32 bits, red first", makeSun(xrgb), kFlips},
            {"24 bits, run-length", makeSun(runs24), kFlips},
            {"1 bit without a map", makeSun(mono), kFlips},
            {"2 bits", makeSun(two), kFlips},
            {"8 bits, long map", makeSun(eight), kFlips}};
}

// Where run-length data from `at` have given `bytes` bytes: an escape 0x80 with a count n > 0 and
// a value gives n + 1 of them, with 0 one 0x80, any other byte itself.
size_t runLengthEnd(const Bytes &file, size_t at, uint64_t bytes) {
    for (uint64_t made = 0; made < bytes && at < file.size();) {
        const bool run = file[at] == 0x80 && at + 1 < file.size() && file[at + 1] != 0;
        made += run ? file[at + 1] + 1u : 1u;
        at += run ? 3 : file[at] == 0x80 ? 2 : 1;
    }
    return std::min(at, file.size());
}

// The picture data end with the last row's pixels: its pad byte is not picture data, nor are
// bytes after the rows.
size_t pictureEnd(const Bytes &file, int) {
    if (file.size() < 32) return file.size();
    const uint64_t width = getBe32(file.data() + 4), height = getBe32(file.data() + 8);
    const uint64_t depth = getBe32(file.data() + 12), mapBytes = getBe32(file.data() + 28);
    const uint64_t dataBytes = (width * depth + 7) / 8, pad = dataBytes & 1;
    const uint64_t pixels = (dataBytes + pad) * height - pad;
    if (getBe32(file.data() + 20) == 2) return runLengthEnd(file, size_t(32 + mapBytes), pixels);
    return size_t(std::min<uint64_t>(file.size(), 32 + mapBytes + pixels));
}

const kit::Traits kSunRaster{
    .name = "Sun Raster",
    .codec = &vek::sunraster::codec,
    .readerStop = kit::StopReport::One,
    .rgbWriterStop = kit::StopReport::One,
    .mapWriterStop = kit::StopReport::One,
    .stoppedMapRead = kit::StoppedMapRead::Picture,
    .fixtures = handMade,
    .pictureEnd = pictureEnd,
    .afterWrite = [] { EXPECT_FALSE(vek::dither::initialized()); },
};

}  // namespace
}  // namespace vek::test::sunraster

VEK_CODEC_KIT(SunRaster, vek::test::sunraster::kSunRaster);
