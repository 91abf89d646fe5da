// BMP through the codec test kit, with the hand-made files of every depth and kind the readers take.
#include <cstdlib>

#include "color/dither.h"
#include "core/bytes.h"
#include "tests/codecs/bmp/bmp_fixture.h"
#include "tests/codecs/bmp/bmp_variants.h"

namespace vek::test::bmp {
namespace {

std::vector<kit::Fixture> handMade(const TempDir &, int) {
    Fixture eight;
    eight.width = 7;
    eight.storedHeight = 5;
    eight.bits = 8;
    eight.palette = rampPalette(256);
    for (int i = 0; i < 5; ++i) eight.fileRows.push_back({1, 2, 3, 4, 5, 6, uint8_t(i)});
    Fixture one = fourBitFixture();
    one.bits = 1;
    one.palette.resize(2);
    one.width = 20;
    Fixture topDown = trueColourFixture();
    topDown.storedHeight = -2;
    topDown.infoSize = 124;
    constexpr int kFlips = 600;
    std::vector<kit::Fixture> out = {{"8 bits", makeBmp(eight), kFlips},
                                     {"4 bits", makeBmp(fourBitFixture()), kFlips},
                                     {"1 bit", makeBmp(one), kFlips},
                                     {"24 bits", makeBmp(trueColourFixture()), kFlips},
                                     {"24 bits top row first, 124-byte header", makeBmp(topDown), kFlips}};
    // The kinds other programs write: RLE8, RLE4, bit fields, the 12-byte header.
    for (const VariantFile &v : variantFiles()) out.push_back({v.name, v.bytes, kFlips});
    return out;
}

// Where the pixels end: the padding of the last row stored, and the end-of-line and end-of-bitmap
// codes that end a run-length file, are not picture data.
size_t pictureEnd(const Bytes &file, int) {
    ByteReader r(file);
    const uint32_t offset = r.le32(10), infoSize = r.le32(14);
    const bool core = infoSize == 12;
    const int64_t width = core ? r.le16(18) : r.sle32(18), height = core ? r.le16(20) : r.sle32(22);
    const uint32_t bits = core ? r.le16(24) : r.le16(28), compression = core ? 0 : r.le32(30);
    if (!r || width <= 0 || height == 0) return file.size();
    if (compression == 1 || compression == 2) {
        size_t end = file.size();
        for (uint8_t code : {1, 0})
            if (end >= offset + 2 && file[end - 2] == 0 && file[end - 1] == code) end -= 2;
        return end;
    }
    const uint64_t dataBytes = (uint64_t(width) * bits + 7) / 8, rowBytes = (uint64_t(width) * bits + 31) / 32 * 4;
    const uint64_t end = offset + rowBytes * (uint64_t(std::abs(height)) - 1) + dataBytes;
    return size_t(std::min<uint64_t>(end, file.size()));
}

const kit::Traits kBmp{
    .name = "BMP",
    .codec = &vek::bmp::codec,
    .fixtures = handMade,
    .pictureEnd = pictureEnd,
    // The writers hand the ditherer back as they found it, on every path.
    .afterWrite = [] { EXPECT_FALSE(vek::dither::initialized()); },
};

}  // namespace
}  // namespace vek::test::bmp

VEK_CODEC_KIT(Bmp, vek::test::bmp::kBmp);
