// FLI and FLC through the codec test kit, with hand-made files of the chunk kinds other programs
// write.
#include "color/dither.h"
#include "tests/codecs/fli/fli_test_util.h"
#include "tests/support/codec_kit.h"

namespace vek::test::fli {
namespace {

std::vector<kit::Fixture> handMade(const TempDir &, int type) {
    const bool flc = type == IMAGEFILE_FLC;
    using vek::fli::kBlack, vek::fli::kByteRun, vek::fli::kColor256, vek::fli::kColor64, vek::fli::kCopy,
        vek::fli::kLineDelta, vek::fli::kWordDelta;
    const uint16_t colour = flc ? kColor256 : kColor64;
    Bytes wd;
    le16(wd, 1);
    le16(wd, 0xFFFF);
    le16(wd, 0x8000 | 3);
    le16(wd, 2);
    wd = wd + Bytes{0, 1, 4, 5, 0, uint8_t(-1), 6, 7};
    Bytes lc;
    le16(lc, 1);
    le16(lc, 2);
    lc = lc + Bytes{2, 1, 2, 9, 9, 0, uint8_t(-1), 3, 0, 0};
    const Bytes runs{1, 5, 1, 1, uint8_t(-5), 1, 2, 1, 2, 1, 1, 5, 2, 1, 5, 0};
    const Bytes kinds = file(flc, 5, 4,
                             {frame({chunk(colour, colorData({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})), chunk(kByteRun, runs)}),
                              frame({chunk(kWordDelta, wd), chunk(18, Bytes(4, 1))}),
                              frame({chunk(kBlack, {}), chunk(kLineDelta, lc)}), frame({})});
    const Bytes copy = file(flc, 8, 3, {frame({chunk(colour, colorData({{10, 20, 30}, {40, 50, 60}})),
                                               chunk(kCopy, picture(8, 3, 1))}),
                                        frame({})});
    constexpr int kFlips = 500;
    return {{"byte run, word delta, black, line delta", kinds, kFlips}, {"copy chunk", copy, kFlips}};
}

const kit::Traits kFli{
    .name = "FLI/FLC",
    .codec = &vek::fli::codec,
    // The first-frame reader hands the frame as decoded so far with 1; the one-frame writer of a
    // map answers a stop with IMAGE_ERR_ABORTED, the one of true colour with the answer of the
    // mapping to its palette.
    .readerStop = kit::StopReport::One,
    .rgbWriterStop = kit::StopReport::Answer,
    .mapWriterStop = kit::StopReport::Aborted,
    .readerHandsRowsOnStop = true,
    .fixtures = handMade,
    .afterWrite = [] { EXPECT_FALSE(vek::dither::initialized()); },
};

}  // namespace
}  // namespace vek::test::fli

VEK_CODEC_KIT(Fli, vek::test::fli::kFli);
