// GIF through the codec test kit, with hand-made files of a global and of a local colour table, and
// of the kinds other programs write.
#include "color/dither.h"
#include "tests/codecs/gif/gif_test_util.h"
#include "tests/codecs/gif/gif_variants.h"

namespace vek::test::gif {
namespace {

std::vector<kit::Fixture> handMade(const TempDir &, int) {
    FileLayout small;
    small.width = 40;
    small.height = 30;
    small.globalTable = colorTable(16);
    small.data = encodePixels(4, gradient(40, 30, 16)).bytes;
    FileLayout local;
    local.width = 23;
    local.height = 17;
    local.globalTable = colorTable(4);
    local.localTable = colorTable(256);
    local.data = encodePixels(8, gradient(23, 17, 200)).bytes;
    constexpr int kFlips = 1500;
    std::vector<kit::Fixture> out = {{"16 colours, global table", makeFile(small), kFlips},
                                     {"256 colours, local table", makeFile(local), kFlips}};
    // The kinds other programs write: GIF89a with extension blocks, interlaced, an animation.
    for (const VariantFile &v : variantFiles()) out.push_back({v.name, v.bytes, kFlips});
    return out;
}

// The probe and the information reader judge a file alike.
void probeAgreesWithInfo(const kit::DamagedRead &r) {
    if (r.entry != kit::Read::Info) return;
    const int probe = vek::gif::codec.probe(r.path.c_str(), IMAGEFILE_GIF);
    EXPECT_TRUE(probe == 0 || probe == IMAGE_ERR_BAD_FORMAT) << probe;
    EXPECT_EQ(r.status, probe);
}

// The readers take the first image, and once its last pixel is decoded they read no further: the
// end code with the bits that pad it (at most two bytes), the block terminator, the extensions and
// images after it and the trailer are not its picture.
size_t pictureEnd(const Bytes &file, int) {
    size_t at = 13;
    auto table = [&](uint8_t flags) {
        if (flags & 0x80) at += size_t(3) << ((flags & 7) + 1);
    };
    auto subBlocks = [&] {
        while (at < file.size() && file[at] != 0) at += size_t(file[at]) + 1;
    };
    if (file.size() < at) return file.size();
    table(file[10]);
    while (at < file.size()) {
        if (file[at] == 0x21) {
            at += 2;
            subBlocks();
            ++at;
        } else if (file[at] == 0x2C && at + 10 < file.size()) {
            table(file[at + 9]);
            at += 11;  // the descriptor and the code size
            subBlocks();
            return std::min(at, file.size()) - std::min<size_t>(at, 2);
        } else {
            break;
        }
    }
    return file.size();
}

const kit::Traits kGif{
    .name = "GIF",
    .codec = &vek::gif::codec,
    .fixtures = handMade,
    .damaged = probeAgreesWithInfo,
    .pictureEnd = pictureEnd,
    .afterWrite = [] { EXPECT_FALSE(vek::dither::initialized()); },
    // The writers take 16 colours (4-bit files) as well, though the export offers 256 and grey.
    .moreModes = {COLORMODE_16COLOR},
    .composedPictures = {"animation"},
};

}  // namespace
}  // namespace vek::test::gif

VEK_CODEC_KIT(Gif, vek::test::gif::kGif);
