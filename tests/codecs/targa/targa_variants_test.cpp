// Targa files of the kinds beside plain true colour: colour-mapped (types 1 and 9) and grey
// (3 and 11) through the plug-in entry points, and every kind through the picture reader in its
// natural layout (indexed, grey, RGB, RGBA), with ppmtotga's and ImageMagick's files.
#include <gtest/gtest.h>

#include "codecs/targa/targa.h"
#include "tests/codecs/targa/targa_fixture.h"
#include "tests/support/netpbm.h"
#include "tests/support/picture_codec.h"
#include "tests/support/reader_checks.h"

using namespace vek;
using namespace vek::test;
using namespace vek::test::targa;

namespace {

// Describes a Targa file field by field, and bytes() turns it into the stored form. The defaults
// make a 3 by 2 colour-mapped picture with the top row first, so a case names just what differs.
// Designated initialisers have to follow the order of the fields here, so moving a field breaks
// the cases.
struct TargaFile {
    int imageType = 1;
    int width = 3, height = 2;
    int depth = 8;
    int descriptor = 0x20;  // upper left
    std::string id{};
    int mapFirst = 0, mapEntryBits = 24;
    Bytes map{};     // the colour map's bytes as stored
    Bytes pixels{};  // the pixel data as stored (packets for run-length types)

    // Lays out the 18-byte header, the identification field, the map and the pixels in file order,
    // with two-byte numbers low byte first. Nothing checks the pixel data against the width and
    // height, which lets a test describe a file that is too short for its claims.
    Bytes bytes() const {
        const int entryBytes = (mapEntryBits + 7) / 8;
        // The length counts entries, not bytes: nine bytes of 24-bit entries give 9 / 3 = 3. An
        // empty map also clears the map type and entry size in the header, whatever mapEntryBits
        // says.
        const int mapLength = map.empty() ? 0 : int(map.size()) / entryBytes;
        Bytes b = {uint8_t(id.size()), uint8_t(map.empty() ? 0 : 1), uint8_t(imageType), uint8_t(mapFirst),
                   uint8_t(mapFirst >> 8), uint8_t(mapLength), uint8_t(mapLength >> 8), uint8_t(map.empty() ? 0 : mapEntryBits),
                   0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), uint8_t(depth),
                   uint8_t(descriptor)};
        for (char c : id) b.push_back(uint8_t(c));
        append(b, map);
        append(b, pixels);
        return b;
    }
};

// A map of three colours, blue-green-red as stored.
const Bytes kMap24 = {30, 20, 10, 60, 50, 40, 90, 80, 70};

int readPicture(const Bytes &file, PictureOwner &out, PictureReadArgs args = {}) {
    return readPictureBytes(vek::targa::codec, file, out, args);
}

}  // namespace

// Expected bytes go row by row, each row holding its reds, then its greens, then its blues.
// Indices 0, 1, 2 through kMap24 therefore give 10, 40, 70, then 20, 50, 80, then 30, 60, 90.
TEST(TargaVariants, ColourMappedAndGreyFilesReadThroughThePluginEntryPoints) {
    struct Case {
        const char *name;
        TargaFile file;
        Bytes rgb;  // row-planar, top row first
    };
    // A packet byte with its top bit set repeats the next value: 0x83 means 3 + 1 = 4 times, while
    // 0x01 announces two literal values. The second case unpacks to 1, 1, 1, 1, 2, 0, so its first
    // packet runs one pixel into the second row. With mapFirst at 5, pixel 5 takes the first
    // stored entry, 0x7C00, whose five red bits are all set and widen to 255. The fourth byte of a
    // 32-bit entry does not show in the RGB result.
    const Case cases[] = {
        {"colour-mapped", {.map = kMap24, .pixels = {0, 1, 2, 2, 1, 0}},
         {10, 40, 70, 20, 50, 80, 30, 60, 90, 70, 40, 10, 80, 50, 20, 90, 60, 30}},
        {"colour-mapped, run-length, a packet across the rows",
         {.imageType = 9, .map = kMap24, .pixels = {0x83, 1, 0x01, 2, 0}},
         {40, 40, 40, 50, 50, 50, 60, 60, 60, 40, 70, 10, 50, 80, 20, 60, 90, 30}},
        {"colour map of 16-bit entries from value 5",
         {.width = 2, .height = 1, .mapFirst = 5, .mapEntryBits = 16, .map = {0x00, 0x7C, 0x1F, 0x00}, .pixels = {5, 6}},
         {255, 0, 0, 0, 0, 255}},
        {"colour map of 32-bit entries, lower left",
         {.width = 1, .height = 2, .descriptor = 0, .mapEntryBits = 32, .map = {1, 2, 3, 9, 4, 5, 6, 9}, .pixels = {0, 1}},
         {6, 5, 4, 3, 2, 1}},
        {"grey", {.imageType = 3, .pixels = {0, 100, 200, 255, 1, 2}}, Bytes{0, 100, 200, 0, 100, 200, 0, 100, 200, 255, 1, 2, 255, 1, 2, 255, 1, 2}},
        {"grey, run-length", {.imageType = 11, .width = 2, .pixels = {0x81, 7, 0x01, 8, 9}}, {7, 7, 7, 7, 7, 7, 8, 9, 8, 9, 8, 9}},
    };
    TempDir dir;
    const std::string path = dir.path("v.tga");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.file.bytes());
        const Read r = readRgb(path);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.size.x, c.file.width);
        EXPECT_EQ(r.rgb, c.rgb);
    }
}

TEST(TargaVariants, ThePictureReaderGivesEachKindItsLayoutAndEveryOriginItsRows) {
    struct Case {
        const char *name;
        TargaFile file;
        int layout;
        Bytes samples;
    };
    // In the descriptor, 0x20 puts the top row first, 0x10 runs rows right to left, and the low
    // four bits count alpha bits. With 0x10 alone, stored pixels 1, 2, 3, 4 begin at the lower
    // right, so the upright picture reads 4, 3, 2, 1. The 32-bit case without alpha bits keeps the
    // default 0x20 and must lose its fourth byte. In the 16-bit case 0x001F is pure blue and
    // 0x03E0 pure green.
    const Case cases[] = {
        {"colour-mapped", {.map = kMap24, .pixels = {0, 1, 2, 2, 1, 0}}, VEK_LAYOUT_INDEXED, {0, 1, 2, 2, 1, 0}},
        {"grey, run-length", {.imageType = 11, .width = 2, .pixels = {0x81, 7, 0x01, 8, 9}}, VEK_LAYOUT_GREY, {7, 7, 8, 9}},
        {"24-bit, lower left", {.imageType = 2, .width = 1, .depth = 24, .descriptor = 0, .pixels = {1, 2, 3, 4, 5, 6}},
         VEK_LAYOUT_RGB, {6, 5, 4, 3, 2, 1}},
        {"24-bit, upper right", {.imageType = 2, .width = 2, .height = 1, .depth = 24, .descriptor = 0x30, .pixels = {1, 2, 3, 4, 5, 6}},
         VEK_LAYOUT_RGB, {6, 5, 4, 3, 2, 1}},
        {"24-bit, lower right", {.imageType = 2, .width = 2, .depth = 24, .descriptor = 0x10, .pixels = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}},
         VEK_LAYOUT_RGB, {4, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 1}},
        {"32-bit with 8 alpha bits", {.imageType = 10, .width = 2, .height = 1, .depth = 32, .descriptor = 0x28, .pixels = {0x81, 1, 2, 3, 128}},
         VEK_LAYOUT_RGBA, {3, 2, 1, 128, 3, 2, 1, 128}},
        {"32-bit without alpha bits", {.imageType = 2, .width = 1, .height = 1, .depth = 32, .pixels = {1, 2, 3, 4}},
         VEK_LAYOUT_RGB, {3, 2, 1}},
        {"16-bit", {.imageType = 2, .width = 2, .height = 1, .depth = 16, .pixels = {0x1F, 0x00, 0xE0, 0x03}},
         VEK_LAYOUT_RGB, {0, 0, 255, 0, 255, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LeakCheck leaks;
        PictureOwner p;
        ASSERT_EQ(readPicture(c.file.bytes(), p), 0);
        EXPECT_EQ(p->layout, c.layout);
        EXPECT_EQ(samplesOf(*p), c.samples);
        // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3, so one comparison separates
        // them.
        EXPECT_EQ(p->compression, c.file.imageType >= 9 ? VEK_COMPRESSION_RLE : VEK_COMPRESSION_NONE);
        if (c.layout == VEK_LAYOUT_INDEXED) {
            EXPECT_EQ(p->paletteCount, 3);
            // Entry 1 is stored as 60, 50, 40 and must come out as red 40, green 50, blue 60. A
            // 24-bit entry has no alpha, so it has to be opaque.
            EXPECT_EQ((Bytes{p->palette[1].r, p->palette[1].g, p->palette[1].b, p->palette[1].a}), (Bytes{40, 50, 60, 255}));
        }
    }
}

TEST(TargaVariants, TheIdFieldIsTheCommentAndHeaderOnlyReadsNoPixels) {
    // The explicit length of 8 keeps both trailing zero bytes in the string; without it the
    // literal would end at the first one and the padded field would go untested.
    TargaFile file{.imageType = 3, .id = std::string("scan 7\0\0", 8), .pixels = {1, 2, 3, 4, 5, 6}};
    for (bool headerOnly : {false, true}) {
        PictureOwner p;
        ASSERT_EQ(readPicture(file.bytes(), p, {.headerOnly = headerOnly}), 0);
        EXPECT_STREQ(p->comment, "scan 7");
        EXPECT_EQ(p->pixels == nullptr, headerOnly);
    }
}

TEST(TargaVariants, DamagedFilesStopsAndFailuresHandNothing) {
    // Each 0x93 packet repeats an index 20 times, one full row of the 20 by 6 picture, so five of
    // them cover 100 pixels. The closing 0x13 announces 20 literal values for the last row, which
    // are appended below.
    const TargaFile runLength{.imageType = 9, .width = 20, .height = 6, .map = kMap24, .pixels = {0x93, 1, 0x93, 2, 0x93, 0, 0x93, 1, 0x93, 2, 0x13}};
    Bytes rleBytes = runLength.bytes();
    rleBytes.insert(rleBytes.end(), 20, 1);
    const Bytes rle = rleBytes;
    // Descriptor 8 declares eight alpha bits and the lower left origin, so this file takes the
    // uncompressed, bottom-up path with 9 * 5 * 4 = 180 pixel bytes.
    const Bytes plain = TargaFile{.imageType = 2, .width = 9, .height = 5, .depth = 32, .descriptor = 8, .pixels = Bytes(9 * 5 * 4, 77)}.bytes();
    for (const Bytes *file : {&rle, &plain}) {
        expectDamageHandled(vek::targa::codec, *file, {0, IMAGE_ERR_READ, IMAGE_ERR_CORRUPT, IMAGE_ERR_BAD_FORMAT}, 1500, 3);
        // Cut inside its pixels, a file never reads as whole.
        for (size_t n = 18; n < file->size(); ++n) {
            PictureOwner p;
            // The cuts start right after the 18-byte header, so for the colour-mapped file they
            // also fall inside the map. The full length is left out, since that file does read.
            EXPECT_NE(readPicture(Bytes(file->begin(), file->begin() + std::ptrdiff_t(n)), p), 0) << n;
        }
        exhaustAllocations([&] {
            PictureOwner p;
            const int status = readPicture(*file, p);
            // A picture must come out exactly when the status is 0, so a failed allocation can
            // leave no half-built picture with the caller.
            EXPECT_EQ(status != 0, !p);
            return status;
        });
        expectFileReadsAsMemory(vek::targa::codec, *file);
    }
    for (int at = 0; at < 6; ++at) {
        StopAt stop{at};
        LeakCheck leaks;
        PictureOwner p;
        EXPECT_EQ(readPicture(rle, p, {.stop = stop.poll()}), IMAGE_ERR_ABORTED);
        EXPECT_FALSE(p);
        // The count pins down two things: the reader polls at least six times for this picture,
        // and it never polls again once told to stop. With at = 3 the fourth poll stops it, giving
        // four calls.
        EXPECT_EQ(stop.calls, at + 1);
    }
    // A run-length file claiming far more pixels than its packets can hold.
    TargaFile huge{.imageType = 10, .width = 60000, .height = 60000, .depth = 24, .pixels = {0xFF, 1, 2, 3}};
    LargestRequest largest;
    PictureOwner p;
    EXPECT_EQ(readPicture(huge.bytes(), p), IMAGE_ERR_CORRUPT);
    // The header claims 60000 * 60000 * 3 bytes, over ten thousand million, while the single
    // packet 0xFF yields 128 pixels. The claim has to be refused before memory is requested for
    // it, hence the 64 KiB ceiling.
    EXPECT_LT(largest.largest, size_t(1) << 16);
}

TEST(TargaVariants, ReadsPpmtotgaAndImageMagickFilesOfEveryKind) {
    VEK_REQUIRE_PEER("ppmtotga");
    VEK_REQUIRE_PEER("tgatoppm");
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string src = dir.path("src.ppm"), alpha = dir.path("alpha.pam");
    writeFile(src, fewColourPpm(37, 11, 20));
    Bytes rgba;
    {
        const Bytes ppm = fewColourPpm(37, 11, 20);
        // The PPM header's length varies with its text, so it is found from the end: all but the
        // last 37 * 11 * 3 = 1221 bytes.
        const size_t head = ppm.size() - 37 * 11 * 3;
        for (size_t i = 0; i < 37 * 11; ++i) {
            rgba.insert(rgba.end(), ppm.begin() + std::ptrdiff_t(head + 3 * i), ppm.begin() + std::ptrdiff_t(head + 3 * i + 3));
            // The alpha wraps modulo 256, so pixel 37 gets 259 - 256 = 3. The values vary along
            // and between rows, which would expose swapped rows or pixels.
            rgba.push_back(uint8_t(i * 7));
        }
        writeFile(alpha, pamFile(37, 11, 4, "RGB_ALPHA", rgba));
    }
    const std::string in = shellQuote(src);
    struct Case {
        const char *name;
        std::string command;  // writes the file to standard output
        int imageType, layout;
    };
    const Case cases[] = {
        {"ppmtotga -cmap", "ppmtotga -cmap " + in, 9, VEK_LAYOUT_INDEXED},
        {"ppmtotga -cmap -norle", "ppmtotga -cmap -norle " + in, 1, VEK_LAYOUT_INDEXED},
        {"ppmtotga -mono", "ppmtopgm " + in + " | ppmtotga -mono", 11, VEK_LAYOUT_GREY},
        {"ppmtotga -mono -norle", "ppmtopgm " + in + " | ppmtotga -mono -norle", 3, VEK_LAYOUT_GREY},
        {"ImageMagick palette", "convert " + in + " -type palette tga:-", 1, VEK_LAYOUT_INDEXED},
        {"ImageMagick palette, run-length", "convert " + in + " -type palette -compress RLE tga:-", 9, VEK_LAYOUT_INDEXED},
        {"ImageMagick grey", "convert " + in + " -type grayscale tga:-", 3, VEK_LAYOUT_GREY},
        {"ImageMagick grey, run-length", "convert " + in + " -type grayscale -compress RLE tga:-", 11, VEK_LAYOUT_GREY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writtenBy(dir, "peer.tga", "(" + c.command + ") > {out}");
        ASSERT_FALSE(path.empty());
        const Bytes file = readFile(path);
        ASSERT_GT(file.size(), 18u);
        // Byte 2 of the header is the image type. Checking it proves that the peer wrote the kind
        // this case is meant to cover; the size check above makes the index valid.
        EXPECT_EQ(file[2], c.imageType);
        PeerImage netpbm;
        ASSERT_TRUE(netpbmDecode("tgatoppm", path, netpbm));
        const Read r = readRgb(path);
        ASSERT_EQ(r.status, 0);
        // tgatoppm serves as an independent decoder. Its pixels are interleaved while readRgb
        // returns planar rows, so ours are rearranged before comparing.
        EXPECT_EQ(planarToInterleaved(r.rgb, 37, 11), netpbm.rgb);
        PictureOwner p;
        ASSERT_EQ(readPictureFile(vek::targa::codec, path, p), 0);
        EXPECT_EQ(p->layout, c.layout);
        const Bytes ours = rgbaOf(*p);
        // The netpbm pixels have three samples, so both sides are brought to RGBA, which also lets
        // indexed and grey pictures be compared.
        EXPECT_EQ(rgbaOfSamples(netpbm.rgb, 3), ours);
    }
    // 32-bit with alpha: the alpha as ImageMagick wrote it (upper left, so that the rows are in
    // the order written whichever way a reader takes ImageMagick's lower-left marks).
    const std::string path =
        writtenBy(dir, "alpha.tga", "convert " + shellQuote(alpha) + " -compress RLE -orient TopLeft tga:- > {out}");
    ASSERT_FALSE(path.empty());
    PictureOwner p;
    ASSERT_EQ(readPictureFile(vek::targa::codec, path, p), 0);
    EXPECT_EQ(p->layout, VEK_LAYOUT_RGBA);
    EXPECT_EQ(samplesOf(*p), rgba);
}
