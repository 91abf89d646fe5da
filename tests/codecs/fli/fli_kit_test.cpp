// FLI and FLC through the codec test kit, with hand-made files of the chunk kinds other programs
// write.
#include <algorithm>

#include "color/dither.h"
#include "core/bytes.h"
#include "tests/codecs/fli/fli_test_util.h"
#include "tests/support/codec_kit.h"

namespace vek::test::fli {
namespace {

std::vector<kit::Fixture> handMade(const TempDir &, int type) {
    const bool flc = type == IMAGEFILE_FLC;
    const uint16_t colour = flc ? vek::fli::kColor256 : vek::fli::kColor64;
    const Bytes copy = file(flc, 8, 3, {frame({chunk(colour, colorData({{10, 20, 30}, {40, 50, 60}})),
                                               chunk(vek::fli::kCopy, picture(8, 3, 1))}),
                                        frame({})});
    constexpr int kFlips = 500;
    return {{"byte run, word delta, black, line delta", otherChunkKinds(flc), kFlips}, {"copy chunk", copy, kFlips}};
}

// The readers take the first frame: the frames after it (the ring frame too) are not its picture.
size_t pictureEnd(const Bytes &file, int) {
    ByteReader r(file);
    const bool flc = r.le16(4) == vek::fli::kFlcMagic;
    const uint32_t first = flc && r.le32(80) ? r.le32(80) : uint32_t(vek::fli::kHeaderBytes);
    const uint64_t end = uint64_t(first) + r.le32(first);
    return r ? size_t(std::min<uint64_t>(end, file.size())) : file.size();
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
    .stoppedMapRead = kit::StoppedMapRead::Picture,
    .fixtures = handMade,
    .pictureEnd = pictureEnd,
    .afterWrite = [] { EXPECT_FALSE(vek::dither::initialized()); },
};

}  // namespace
}  // namespace vek::test::fli

VEK_CODEC_KIT(Fli, vek::test::fli::kFli);
