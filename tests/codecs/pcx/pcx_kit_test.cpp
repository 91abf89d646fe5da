// PCX through the codec test kit, with hand-made files of every layout the readers take.
#include "color/dither.h"
#include "tests/codecs/pcx/pcx_fixture.h"
#include "tests/support/codec_kit.h"

namespace vek::test::pcx {
namespace {

std::vector<kit::Fixture> handMade(const TempDir &, int) {
    Fixture planar;  // version 3: the default palette; plane rows shorter than the width needs
    planar.version = 3, planar.bits = 1, planar.planes = 4, planar.xMax = 12, planar.yMax = 2;
    planar.bytesPerPlaneRow = 1;
    planar.data = {0xC5, 0x33, 1, 2, 3, 0xC1, 0xF0, 0xC3, 7, 4, 5, 6, 0xC1, 0xC2, 8, 9};
    Fixture eight;  // padded plane rows, runs cut at their ends, the trailer palette
    eight.xMax = 6, eight.yMax = 3, eight.bytesPerPlaneRow = 8;
    eight.data = {0xCA, 9, 1, 2, 3, 4, 5, 6, 7, 8, 0xC1, 0xC9, 0xC8, 4, 0xC2, 3, 1, 2, 3, 4, 5, 6};
    eight.trailer = rampTrailer();
    Fixture packed;  // 4-bit pixels in one plane
    packed.bits = 4, packed.xMax = 4, packed.yMax = 1, packed.bytesPerPlaneRow = 3;
    for (int i = 0; i < 16; ++i) packed.headerPalette.insert(packed.headerPalette.end(), {uint8_t(i * 16), 7, 9});
    packed.data = {0x12, 0x34, 0x50, 0xC3, 0x67};
    Fixture mono;
    mono.bits = 1, mono.xMax = 19, mono.yMax = 2, mono.bytesPerPlaneRow = 3;
    mono.headerPalette = {0, 0, 0, 255, 255, 255};
    mono.data = {0xC3, 0xAA, 0x0F, 0xF0, 0x0F, 0xC1, 0xC1, 0x00, 0x55};
    Fixture trueColour;  // three planes of 8 bits, rows padded to an even length
    trueColour.planes = 3, trueColour.xMax = 2, trueColour.yMax = 1, trueColour.bytesPerPlaneRow = 4;
    trueColour.data = {0xC4, 200, 1, 2, 3, 0, 0xC3, 9, 0, 5, 6, 7, 0, 0xC2, 80, 0xC2, 0, 0xC4, 33};
    constexpr int kFlips = 400;
    return {{"four planes, version 3, short plane rows", makePcx(planar), kFlips},
            {"24 bits in three planes", makePcx(trueColour), kFlips},
            {"8 bits with the trailer", makePcx(eight), kFlips},
            {"4 bits packed", makePcx(packed), kFlips},
            {"1 bit", makePcx(mono), kFlips}};
}

// The picture data end where the 256-colour palette that follows them begins: a file without it
// (or with it cut) shows the header's palette.
size_t pictureEnd(const Bytes &file, int) {
    constexpr size_t kTrailer = 769;
    const bool trailer = file.size() >= 128 + kTrailer && file[3] == 8 && file[file.size() - kTrailer] == 12;
    return trailer ? file.size() - kTrailer : file.size();
}

const kit::Traits kPcx{
    .name = "PCX",
    .codec = &vek::pcx::codec,
    .readerStop = kit::StopReport::Answer,
    .rgbWriterStop = kit::StopReport::One,
    .mapWriterStop = kit::StopReport::One,
    .stoppedMapRead = kit::StoppedMapRead::Picture,
    .fixtures = handMade,
    .pictureEnd = pictureEnd,
    .afterWrite = [] { EXPECT_FALSE(vek::dither::initialized()); },
};

}  // namespace
}  // namespace vek::test::pcx

VEK_CODEC_KIT(Pcx, vek::test::pcx::kPcx);
