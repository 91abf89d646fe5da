// Img and Img 24-bit through the codec test kit. Img files are built field by field; an Img 24-bit
// picture is its header file with the three plane files beside it, each damaged in turn.
#include "codecs/img/img.h"
#include "color/dither.h"
#include "tests/codecs/img/img_fixture.h"
#include "tests/support/codec_kit.h"

namespace vek::test::img {
namespace {

std::string field(int width, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%*u", width, value);
    return text;
}

// A w x h picture of n colours, every section exactly as large as its data.
ImgParts parts(int w, int h, int n) {
    ImgParts p;
    p.width = field(4, unsigned(w));
    p.height = field(4, unsigned(h));
    p.colours = field(4, unsigned(n));
    p.cmSize = field(8, unsigned(3 * n));
    p.palette.clear();
    for (int i = 0; i < 3 * n; ++i) p.palette.push_back(uint8_t(17 * i + i / 3));
    p.pdSize = field(8, unsigned(w * h));
    p.pixels.clear();
    for (int i = 0; i < w * h; ++i) p.pixels.push_back(uint8_t((i / 3 + i * i) % n));
    return p;
}

// No fixture has bytes after its last index, so that every cut loses some of the picture.
std::vector<kit::Fixture> handMade(const TempDir &, int) {
    ImgParts larger = parts(13, 5, 256);
    // Sections larger than their data: the rest of "AT" and "CM" is skipped.
    larger.atSize = field(8, 16);
    larger.atExtra = "abcd";
    larger.cmSize = field(8, 3 * 256 + 3);
    larger.palette.insert(larger.palette.end(), {1, 2, 3});
    ImgParts zeros = parts(4, 3, 2);
    zeros.colours = "0002";  // leading zeros are digits like any other
    // The fields of the headers deserve more flips than the kit's own files get.
    constexpr int kFlips = 400;
    return {{"3 x 2, 2 colours", imgFile({})},
            {"7 x 4, 5 colours", imgFile(parts(7, 4, 5)), kFlips},
            {"13 x 5, 256 colours, larger sections", imgFile(larger), kFlips},
            {"4 x 3, leading zeros", imgFile(zeros)}};
}

bool picture(kit::Read entry) {
    using kit::Read;
    return entry == Read::Map || entry == Read::MapPacked || entry == Read::Rgb || entry == Read::RgbScaled;
}

// What the readers answer for a malformed file: IMAGE_ERROR, or IMAGE_ERR_BAD_FORMAT once its
// signature is gone (it is no Img file then).
int malformed(const std::string &path) {
    const Bytes b = readFile(path);
    return b.size() >= 4 && std::equal(b.begin(), b.begin() + 4, "SCMI") ? IMAGE_ERROR : IMAGE_ERR_BAD_FORMAT;
}

// The probe and the information reader judge a file alike, and a file the probe takes is found
// as Img by its content. A picture cut anywhere is malformed: its indices are all needed.
void damagedImg(const kit::DamagedRead &r) {
    if (r.entry == kit::Read::Info) {
        const int probe = vek::img::img_isImgFile(r.path.c_str());
        EXPECT_EQ(r.status, probe == IMAGE_ERROR ? malformed(r.path) : probe);
        if (probe == 0) {
            EXPECT_EQ(vekImage_typeFromFile(r.path.c_str()), IMAGEFILE_IMG);
        }
    }
    if (r.truncated && picture(r.entry)) {
        EXPECT_EQ(r.status, malformed(r.path));
    }
}

const kit::Traits kImg{
    .name = "Img",
    .codec = &vek::img::codec,
    .readerStop = kit::StopReport::One,
    .rgbWriterStop = kit::StopReport::One,
    .mapWriterStop = kit::StopReport::One,
    .stoppedMapRead = kit::StoppedMapRead::PackedRows,
    .fixtures = handMade,
    .damaged = damagedImg,
    .afterWrite = [] { EXPECT_FALSE(vek::dither::initialized()); },
};

// ---- Img 24-bit: a header file and the planes "r", "g", "b" beside it.

kit::Fixture img24(const char *name, const std::string &header, int w, int h) {
    kit::Fixture f{name, bytesOf(header)};
    for (int c = 0; c < 3; ++c) {
        Bytes plane(size_t(w) * size_t(h));
        for (size_t i = 0; i < plane.size(); ++i) plane[i] = uint8_t(3 * i + 70 * c + 1);
        f.companions.push_back({std::string(1, "rgb"[c]), plane});
    }
    return f;
}

std::vector<kit::Fixture> handMade24(const TempDir &, int) {
    return {img24("5 x 3", "   5   3    ", 5, 3),
            img24("2 x 2, the four characters after the fields not examined", "   2   2xxxx", 2, 2),
            img24("1 x 9, leading zeros", "00010009    ", 1, 9)};
}

// The header decides the probe and the information reader alike. A header cut short holds no
// size; a plane cut short cannot fill its part of the picture (the planes are exactly as long as
// the picture needs).
void damagedImg24(const kit::DamagedRead &r) {
    if (r.entry == kit::Read::Info) {
        const int probe = vek::img::img24_isImg24File(r.path.c_str());
        EXPECT_EQ(r.status, probe);
        if (probe == 0) {
            EXPECT_EQ(vekImage_typeFromFile(r.path.c_str()), IMAGEFILE_IMG24);
        }
    }
    if (!r.truncated) return;
    if (r.file.empty() || r.entry != kit::Read::Info) {
        EXPECT_EQ(r.status, IMAGE_ERROR);
    } else {
        EXPECT_EQ(r.status, 0);  // the information is in the header alone
    }
}

const kit::Traits kImg24{
    .name = "Img 24-bit",
    .codec = &vek::img::codec24,
    .readerStop = kit::StopReport::One,
    .rgbWriterStop = kit::StopReport::One,
    .fixtures = handMade24,
    .damaged = damagedImg24,
    .companions = {"r", "g", "b"},
};

}  // namespace
}  // namespace vek::test::img

VEK_CODEC_KIT(Img, vek::test::img::kImg);
VEK_CODEC_KIT(Img24, vek::test::img::kImg24);
