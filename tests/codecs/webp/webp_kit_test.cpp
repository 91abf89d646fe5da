// WebP through the codec test kit: the plug-in entry points the picture entries serve, on files the
// kit writes (lossy, at the default quality) and on lossless and lossy files built here.
#include "io/formats.h"
#include "tests/codecs/webp/webp_fixture.h"
#include "tests/support/codec_kit.h"

namespace vek::test::webp {
namespace {

std::vector<kit::Fixture> handMade(const TempDir &, int) {
    constexpr int kFlips = 400;
    return {{"lossless RGB", encodeWebp(photoPixels(13, 9, 3), 13, 9, 3, true), kFlips},
            {"lossless RGBA", encodeWebp(photoPixels(13, 9, 4), 13, 9, 4, true), kFlips},
            {"lossy RGB", encodeWebp(photoPixels(13, 9, 3), 13, 9, 3, false), kFlips},
            {"lossy RGBA", encodeWebp(photoPixels(13, 9, 4), 13, 9, 4, false), kFlips}};
}

const kit::Traits kWebp{
    .name = "WebP",
    .codec = formats::of(IMAGEFILE_WEBP).codec,
    .readerStop = kit::StopReport::Aborted,
    .rgbWriterStop = kit::StopReport::Aborted,
    .mapWriterStop = kit::StopReport::Aborted,
    .bitmapWriterStop = kit::StopReport::Aborted,
    .fixtures = handMade,
    // The kit's 11 x 7 colour field at the default quality, its colours at half resolution.
    .minPsnr = 20,
};

}  // namespace
}  // namespace vek::test::webp

VEK_CODEC_KIT(Webp, vek::test::webp::kWebp);
