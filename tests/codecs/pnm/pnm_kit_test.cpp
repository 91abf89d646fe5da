// PNM and PAM through the codec test kit: the plug-in entry points the picture entries serve, on
// files the kit writes and on streams of every kind built here.
#include "io/formats.h"
#include "tests/support/codec_kit.h"
#include "tests/support/picture_codec.h"

namespace vek::test {
namespace {

std::vector<kit::Fixture> handMade(const TempDir &, int) {
    constexpr int kFlips = 400;
    return {{"P1", bytesOf("P1\n# plain\n5 2\n1 0 1 0 1\n00111\n"), kFlips},
            {"P4", bytesOf("P4 11 2\n", {0xA5, 0x5A, 0x0F, 0xF0}), kFlips},
            {"P2 maxval 15", bytesOf("P2 3 2 15\n0 7 15\n1 2 3\n"), kFlips},
            {"P5 maxval 65535", bytesOf("P5 2 2 65535\n", {0, 1, 2, 3, 0xFF, 0xFF, 0x80, 0}), kFlips},
            {"P3", bytesOf("P3 2 1 255 1 2 3 4 5 6\n"), kFlips},
            {"P6, two pictures", bytesOf("P6 1 2 255\n", {1, 2, 3, 4, 5, 6, 'P', '5', ' ', '1', ' ', '1', ' ', '9', '\n', 7}), kFlips},
            {"P7 RGB_ALPHA",
             bytesOf("P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", Bytes(16, 0x81)), kFlips},
            {"P7 BLACKANDWHITE",
             bytesOf("P7\nWIDTH 3\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n", {1, 0, 1}), kFlips}};
}

kit::Traits pictureTraits(const char *name, int type) {
    return {.name = name,
            .codec = formats::of(type).codec,
            .readerStop = kit::StopReport::Aborted,
            .rgbWriterStop = kit::StopReport::Aborted,
            .mapWriterStop = kit::StopReport::Aborted,
            .bitmapWriterStop = kit::StopReport::Aborted,
            .fixtures = handMade};
}

const kit::Traits kPnm = pictureTraits("PNM", IMAGEFILE_PNM);
const kit::Traits kPam = pictureTraits("PAM", IMAGEFILE_PAM);

}  // namespace
}  // namespace vek::test

VEK_CODEC_KIT(Pnm, vek::test::kPnm);
VEK_CODEC_KIT(Pam, vek::test::kPam);
