// BMP through the codec test kit, with the hand-made files of every depth and kind the readers take.
#include "color/dither.h"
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

const kit::Traits kBmp{
    .name = "BMP",
    .codec = &vek::bmp::codec,
    .fixtures = handMade,
    // The writers hand the ditherer back as they found it, on every path.
    .afterWrite = [] { EXPECT_FALSE(vek::dither::initialized()); },
};

}  // namespace
}  // namespace vek::test::bmp

VEK_CODEC_KIT(Bmp, vek::test::bmp::kBmp);
