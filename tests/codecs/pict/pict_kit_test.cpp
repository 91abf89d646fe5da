// PICT through the codec test kit: the writers and the row back end, their files read back with
// the tests' own decoder (the library writes PICT only).
#include "codecs/pict/pict.h"
#include "color/dither.h"
#include "tests/codecs/pict/pict_decode.h"
#include "tests/support/codec_kit.h"

namespace vek::test::pict {
namespace {

kit::Image readBack(const std::string &path, int) {
    kit::Image im;
    im.status = decodePict(readFile(path), im.size.x, im.size.y, im.pixels) ? 0 : IMAGE_ERR_BAD_FORMAT;
    return im;
}

const kit::Traits kPict{
    .name = "PICT",
    .codec = &vek::pict::codec,
    .rowBackEnd = &vek::pict::rowBackEnd,
    .afterWrite = [] { EXPECT_FALSE(vek::dither::initialized()); },
    // The map writer takes 16 colours as well, though the export offers 256, grey and true colour.
    .moreModes = {COLORMODE_16COLOR},
    // Direct colour goes through the row-file write, and answers with its statuses.
    .rowFileModes = {COLORMODE_RGB},
    .readBack = readBack,
};

}  // namespace
}  // namespace vek::test::pict

VEK_CODEC_KIT(Pict, vek::test::pict::kPict);
