// TIFF (both type codes) through the codec test kit, with files libtiff writes for us. Every
// file is laid out with its directory first, so that a truncation loses image data rather than
// the whole directory.
#include "codecs/tiff/tiff.h"
#include "color/dither.h"
#include "tests/codecs/tiff/tiff_fixtures.h"
#include "tests/support/codec_kit.h"
#include "tests/support/codec_calls.h"

namespace vek::test {
namespace {

using vek::tiff::tiff_createFileFromBitMap;
using vek::tiff::tiff_createFileFromRGB;

struct Relaid {
    const char *name;
    bool ours;       // written by our own writer
    Bytes bytes;     // directory first
    Bytes original;  // as libtiff wrote it
};

Relaid relaid(const char *name, const std::string &path, bool ours = false) {
    Bytes original = readFile(path);
    return {name, ours, directoryFirst(original), original};
}

std::vector<Relaid> relaidFixtures(const TempDir &dir) {
    std::vector<Relaid> out;
    const std::string path = dir.path("fixture.tif");
    Bytes ramp(16 * 6);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i * 11);
    makeTiff(path, {.width = 16, .height = 6, .compression = COMPRESSION_LZW, .rowsPerStrip = 2}, ramp);
    out.push_back(relaid("lzw grey", path));
    makeTiff(path, {.width = 16, .height = 3, .bits = 4, .photometric = 3, .colorMap = colorMapOf(4, {1, 2}, {3}, {4})},
             Bytes(ramp.begin(), ramp.begin() + 24));
    out.push_back(relaid("4-bit palette", path));
    makeTiff(path, {.width = 6, .height = 5, .bits = 4}, Bytes(ramp.begin(), ramp.begin() + 15));
    out.push_back(relaid("4-bit grey", path));
    makeTiff(path, {.width = 3, .height = 2, .bits = 4, .photometric = PHOTOMETRIC_MINISWHITE}, Bytes{1, 2, 3, 4});
    out.push_back(relaid("4-bit min-is-white", path));
    const ImageSize size{16, 6};
    Bytes rgb(16 * 6 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 + i / 5);
    EXPECT_EQ(callWriteRgb(tiff_createFileFromRGB, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, rgb.data(), &size, COLORMODE_RGB, 0, 0), 0);
    out.push_back(relaid("lzw rgb", path, true));
    EXPECT_EQ(callWriteBitmap(tiff_createFileFromBitMap, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, ramp.data(), 0, &size, 0), 0);
    out.push_back(relaid("group 4 bitmap", path, true));
    return out;
}

// The files libtiff writes, read in the cases of the type the registry gives TIFF files (both type
// codes read alike; type 0 reads the uncompressed files the kit writes). Those our own writers
// make the kit writes in every mode itself.
std::vector<kit::Fixture> handMade(const TempDir &dir, int type) {
    std::vector<kit::Fixture> out;
    if (type != IMAGEFILE_TIFF_COMPRESSED) return out;
    for (Relaid &f : relaidFixtures(dir))
        if (!f.ours) out.push_back({f.name, std::move(f.bytes), 150});
    return out;
}

const kit::Traits kTiff{
    .name = "TIFF",
    .codec = &vek::tiff::codec,
    .rowBackEnd = &vek::tiff::rowBackEnd,
    .readerStop = kit::StopReport::Aborted,
    .bitmapWriterStop = kit::StopReport::Aborted,
    .fixtures = handMade,
    .relayout = directoryFirst,
    .afterWrite = [] { EXPECT_FALSE(vek::dither::initialized()); },
    .quiet = true,
};

}  // namespace

// The relaid fixtures hold what libtiff wrote: the same tags and the same picture.
TEST(TiffKitFixtures, AreReadableWithTheirDirectoryFirst) {
    TempDir dir;
    const std::string path = dir.path("fixture.tif");
    for (const auto &f : relaidFixtures(dir)) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.bytes[4], 8);
        EXPECT_EQ(directoryTags(f.bytes), directoryTags(f.original));
        Bytes pictures[2];
        for (int i = 0; i < 2; ++i) {
            writeFile(path, i ? f.bytes : f.original);
            const kit::Image im = kit::readRgb(vek::tiff::codec, IMAGEFILE_TIFF_COMPRESSED, path);
            ASSERT_EQ(im.status, 0);
            pictures[i] = im.pixels;
        }
        EXPECT_EQ(pictures[0], pictures[1]);
    }
}

}  // namespace vek::test

VEK_CODEC_KIT(Tiff, vek::test::kTiff);
