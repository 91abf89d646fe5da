// The TIFF picture reader on files written with libtiff in the test: every natural layout, sample
// size and arrangement, pages, metadata, memory sources, stops and damage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "codecs/tiff/tiff_picture.h"
#include "tests/codecs/tiff/tiff_fixtures.h"
#include "tests/support/picture_samples.h"

using namespace vek;
using namespace vek::test;

namespace {

// Lays the values out in the machine's own byte order, the order in which libtiff takes samples
// wider than a byte. For uint16_t, {0, 257} gives the four bytes 0, 0, 1, 1. Naming T at the call
// lets plain literals such as 0 and 1 convert to it.
template <class T>
Bytes samplesOf(std::initializer_list<T> values) {
    Bytes out(values.size() * sizeof(T));
    size_t at = 0;
    for (T v : values) std::memcpy(out.data() + sizeof(T) * at++, &v, sizeof(T));
    return out;
}

// The i / 11 term keeps the pattern from repeating every 256 bytes, so rows or tiles put in the
// wrong place show up. Element 11 is 11 * 37 + 1 = 408, stored as 152.
Bytes ramp(size_t n, unsigned step = 37) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * step + i / 11);
    return b;
}

// Bilevel rows of `width` pixels as stored, with the padding bits of each row set.
Bytes bilevelRows(uint32_t width, uint32_t height) {
    const size_t rowBytes = (width + 7) / 8;
    Bytes rows = ramp(rowBytes * height, 53);
    for (uint32_t y = 0; y < height; ++y)
        if (width % 8) rows[y * rowBytes + rowBytes - 1] |= uint8_t(0xFF >> (width % 8));
    return rows;
}

// The picture's bits of stored bilevel rows: inverted for min-is-white, the padding cleared.
Bytes bilevelPixels(const Bytes &stored, uint32_t width, bool minIsWhite) {
    Bytes out = stored;
    const size_t rowBytes = (width + 7) / 8;
    for (size_t i = 0; i < out.size(); ++i) {
        // Inversion comes before clearing; the other way round, the cleared bits would turn into
        // ones. At width 10, a last byte of 0x3F becomes 0xC0 for min-is-white, and the mask 0xC0
        // then keeps its two pixels.
        if (minIsWhite) out[i] = uint8_t(~out[i]);
        if (i % rowBytes == rowBytes - 1 && width % 8) out[i] &= uint8_t(0xFF << (8 - width % 8));
    }
    return out;
}

// Separate planes of interleaved samples: plane 0 whole, then plane 1 ...
Bytes planesOf(const Bytes &interleaved, int samples, size_t sampleBytes) {
    // Sample s of pixel i moves to place s * pixels + i. With 4 pixels of 3 one-byte samples,
    // sample 1 of pixel 2 goes from byte 7 to byte 6. A sample's own bytes stay together, so
    // 16-bit values survive.
    const size_t pixels = interleaved.size() / (size_t(samples) * sampleBytes);
    Bytes out(interleaved.size());
    for (size_t i = 0; i < pixels; ++i)
        for (int s = 0; s < samples; ++s)
            std::memcpy(out.data() + (size_t(s) * pixels + i) * sampleBytes,
                        interleaved.data() + (i * samples + s) * sampleBytes, sampleBytes);
    return out;
}

// Builds the red, green and blue tables one after another, as makeTiff expects them. Entry 1 is
// 4117, 62534 and 9173. The larger tables wrap at 16 bits, which does no harm as paletteOf works
// from the stored values.
std::vector<uint16_t> colorMap(int bits) {
    const int n = 1 << bits;
    std::vector<uint16_t> map(3 * size_t(n));
    for (int i = 0; i < n; ++i) {
        map[i] = uint16_t(i * 4099 + 0x12);
        map[n + i] = uint16_t(65535 - i * 3001);
        map[2 * n + i] = uint16_t((i * 9173) & 0xFFFF);
    }
    return map;
}

// The expected colour is the high byte of each ColorMap value: 4117, 62534 and 9173 give (16, 244,
// 35). This doesn't suit a map whose values all fit 8 bits, since each would come out as 0; that
// case in the table spells out its palette instead.
std::vector<VekColor> paletteOf(const std::vector<uint16_t> &map) {
    const size_t n = map.size() / 3;
    std::vector<VekColor> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back({uint8_t(map[i] >> 8), uint8_t(map[n + i] >> 8), uint8_t(map[2 * n + i] >> 8), 255});
    return out;
}

// rows is what makeTiff stores and pixels what the reader must deliver, without stride padding. An
// empty palette means that the picture's palette is not compared.
struct Case {
    std::string name;
    TiffLayout layout;
    Bytes rows;
    int pictureLayout;
    Bytes pixels;
    std::vector<VekColor> palette = {};
};

// Each entry pairs a stored file with the picture it must become. The expected pixels are written
// out or computed by the small helpers above, not by the library, so an error in the reader can't
// hide in the expectation.
std::vector<Case> naturalCases() {
    // Floating-point samples map 0 to 1 onto 0 to 255, rounded: 0.25 * 255 = 63.75 gives 64.
    // Values outside are held to the ends, so -1 gives 0, and 2 and infinity give 255. NaN
    // compares false with everything, so it needs a result of its own, here 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With tiles of 16 by 16, a picture of 20 by 18 needs four. The right ones hold 4 columns of
    // real pixels and the bottom ones 2 rows, so the reader has to cut off the rest.
    const Bytes tiledRgb = ramp(20 * 18 * 3), tiledBits = bilevelRows(20, 18), tiledNibbles = ramp(10 * 18);
    Bytes tiledIndices(20 * 18);
    for (size_t i = 0; i < tiledIndices.size(); ++i)
        tiledIndices[i] = uint8_t(tiledNibbles[i / 2] >> (i % 2 ? 0 : 4) & 15);
    // 16-bit samples are divided by 257 and rounded: 32896 is 128 * 257 and gives 128. The grey
    // case brackets the rounding point, where 128 gives 0 and 129 gives 1.
    const Bytes rgba16 = samplesOf<uint16_t>({0, 257, 514, 65535, 32896, 129, 65535, 0});
    // Small grey samples are stretched to the full range: 4-bit values times 17 (8 gives 136),
    // 2-bit values times 85, inverted for min-is-white. Associated alpha is divided out again: 17
    // * 255 / 128 = 33.9 gives 34, and alpha 0 gives black instead of a division by zero. CMYK
    // turns into RGB, so full cyan is (0, 255, 255). The picture stored bottom to top keeps its
    // stored row order.
    return {
        {"bilevel min-is-white", {.width = 10, .height = 2, .bits = 1, .photometric = PHOTOMETRIC_MINISWHITE},
         bilevelRows(10, 2), VEK_LAYOUT_BILEVEL, bilevelPixels(bilevelRows(10, 2), 10, true)},
        {"bilevel min-is-black", {.width = 10, .height = 2, .bits = 1, .photometric = PHOTOMETRIC_MINISBLACK},
         bilevelRows(10, 2), VEK_LAYOUT_BILEVEL, bilevelPixels(bilevelRows(10, 2), 10, false)},
        {"grey 8", {.width = 4, .height = 1}, {0, 1, 128, 255}, VEK_LAYOUT_GREY, {0, 1, 128, 255}},
        {"grey 8 min-is-white", {.width = 4, .height = 1, .photometric = PHOTOMETRIC_MINISWHITE}, {0, 1, 128, 255},
         VEK_LAYOUT_GREY, {255, 254, 127, 0}},
        {"grey 4", {.width = 4, .height = 1, .bits = 4}, {0x0F, 0x8A}, VEK_LAYOUT_GREY, {0, 255, 136, 170}},
        {"grey 2 min-is-white", {.width = 4, .height = 1, .bits = 2, .photometric = PHOTOMETRIC_MINISWHITE}, {0x1B},
         VEK_LAYOUT_GREY, {255, 170, 85, 0}},
        {"grey 16", {.width = 6, .height = 1, .bits = 16}, samplesOf<uint16_t>({0, 128, 129, 32896, 65406, 65407}),
         VEK_LAYOUT_GREY, {0, 0, 1, 128, 254, 255}},
        {"grey 32", {.width = 5, .height = 1, .bits = 32},
         samplesOf<uint32_t>({0, 8421504, 8421505, 0x80808080u, 0xFFFFFFFFu}), VEK_LAYOUT_GREY, {0, 0, 1, 128, 255}},
        {"grey float", {.width = 7, .height = 1, .bits = 32, .sampleFormat = SAMPLEFORMAT_IEEEFP},
         samplesOf<float>({0, 0.25f, 0.5f, 1, -1, 2, nan}), VEK_LAYOUT_GREY, {0, 64, 128, 255, 0, 255, 0}},
        {"grey half float", {.width = 6, .height = 1, .bits = 16, .sampleFormat = SAMPLEFORMAT_IEEEFP},
         samplesOf<uint16_t>({0x0000, 0x3400, 0x3800, 0x3C00, 0xBC00, 0x7C00}), VEK_LAYOUT_GREY,
         {0, 64, 128, 255, 0, 255}},
        {"grey double", {.width = 2, .height = 1, .bits = 64, .sampleFormat = SAMPLEFORMAT_IEEEFP},
         samplesOf<double>({0.5, 1.0 / 255}), VEK_LAYOUT_GREY, {128, 1}},
        {"grey alpha", {.width = 2, .height = 1, .samples = 2}, {10, 200, 30, 0}, VEK_LAYOUT_GREY_ALPHA,
         {10, 200, 30, 0}},
        {"grey alpha min-is-white", {.width = 2, .height = 1, .samples = 2, .photometric = PHOTOMETRIC_MINISWHITE},
         {10, 200, 30, 0}, VEK_LAYOUT_GREY_ALPHA, {245, 200, 225, 0}},
        {"palette 1", {.width = 10, .height = 1, .bits = 1, .photometric = PHOTOMETRIC_PALETTE, .colorMap = colorMap(1)},
         {0x80, 0x40}, VEK_LAYOUT_INDEXED, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, paletteOf(colorMap(1))},
        {"palette 2", {.width = 4, .height = 1, .bits = 2, .photometric = PHOTOMETRIC_PALETTE, .colorMap = colorMap(2)},
         {0x1B}, VEK_LAYOUT_INDEXED, {0, 1, 2, 3}, paletteOf(colorMap(2))},
        {"palette 4", {.width = 3, .height = 1, .bits = 4, .photometric = PHOTOMETRIC_PALETTE, .colorMap = colorMap(4)},
         {0x5F, 0x30}, VEK_LAYOUT_INDEXED, {5, 15, 3}, paletteOf(colorMap(4))},
        {"palette 8", {.width = 3, .height = 1, .bits = 8, .photometric = PHOTOMETRIC_PALETTE, .colorMap = colorMap(8)},
         {0, 7, 255}, VEK_LAYOUT_INDEXED, {0, 7, 255}, paletteOf(colorMap(8))},
        {"palette of 8-bit ColorMap values",
         {.width = 2, .height = 1, .bits = 1, .photometric = PHOTOMETRIC_PALETTE, .colorMap = {10, 250, 20, 240, 30, 230}},
         {0x40}, VEK_LAYOUT_INDEXED, {0, 1}, {{10, 20, 30, 255}, {250, 240, 230, 255}}},
        {"rgb 8", {.width = 2, .height = 1, .samples = 3, .photometric = PHOTOMETRIC_RGB}, {1, 2, 3, 250, 251, 252},
         VEK_LAYOUT_RGB, {1, 2, 3, 250, 251, 252}},
        {"rgb 16", {.width = 2, .height = 1, .bits = 16, .samples = 3, .photometric = PHOTOMETRIC_RGB},
         samplesOf<uint16_t>({0, 128, 129, 65535, 32896, 257}), VEK_LAYOUT_RGB, {0, 0, 1, 255, 128, 1}},
        {"rgb float",
         {.width = 2, .height = 1, .bits = 32, .samples = 3, .photometric = PHOTOMETRIC_RGB,
          .sampleFormat = SAMPLEFORMAT_IEEEFP},
         samplesOf<float>({0.5f, 0.25f, 1, 0, 1, 0.5f}), VEK_LAYOUT_RGB, {128, 64, 255, 0, 255, 128}},
        {"rgba unassociated",
         {.width = 2, .height = 1, .samples = 4, .photometric = PHOTOMETRIC_RGB, .extraSamples = {EXTRASAMPLE_UNASSALPHA}},
         {34, 62, 146, 128, 1, 2, 3, 0}, VEK_LAYOUT_RGBA, {34, 62, 146, 128, 1, 2, 3, 0}},
        {"rgba associated",
         {.width = 3, .height = 1, .samples = 4, .photometric = PHOTOMETRIC_RGB, .extraSamples = {EXTRASAMPLE_ASSOCALPHA}},
         {17, 31, 73, 128, 255, 255, 255, 255, 5, 5, 5, 0}, VEK_LAYOUT_RGBA,
         {34, 62, 145, 128, 255, 255, 255, 255, 0, 0, 0, 0}},
        {"rgb, alpha and another extra sample",
         {.width = 1, .height = 2, .samples = 5, .photometric = PHOTOMETRIC_RGB,
          .extraSamples = {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED}},
         {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, VEK_LAYOUT_RGBA, {9, 8, 7, 6, 4, 3, 2, 1}},
        {"grey with an extra sample that is not alpha",
         {.width = 2, .height = 1, .samples = 2, .extraSamples = {EXTRASAMPLE_UNSPECIFIED}}, {10, 1, 20, 2},
         VEK_LAYOUT_GREY_ALPHA, {10, 1, 20, 2}},
        {"stored bottom to top",
         {.width = 2, .height = 2, .orientation = ORIENTATION_BOTLEFT}, {1, 2, 3, 4}, VEK_LAYOUT_GREY, {1, 2, 3, 4}},
        {"cmyk", {.width = 3, .height = 1, .samples = 4, .photometric = PHOTOMETRIC_SEPARATED},
         {255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0}, VEK_LAYOUT_RGB, {0, 255, 255, 0, 0, 0, 255, 255, 255}},
        {"rgb in planes",
         {.width = 2, .height = 2, .samples = 3, .photometric = PHOTOMETRIC_RGB, .planar = PLANARCONFIG_SEPARATE},
         planesOf(ramp(12), 3, 1), VEK_LAYOUT_RGB, ramp(12)},
        {"rgba 16 in planes",
         {.width = 2, .height = 1, .bits = 16, .samples = 4, .photometric = PHOTOMETRIC_RGB,
          .extraSamples = {EXTRASAMPLE_UNASSALPHA}, .planar = PLANARCONFIG_SEPARATE},
         planesOf(rgba16, 4, 2), VEK_LAYOUT_RGBA, {0, 1, 2, 255, 128, 1, 255, 0}},
        {"rgb in tiles",
         {.width = 20, .height = 18, .samples = 3, .photometric = PHOTOMETRIC_RGB, .tileWidth = 16, .tileLength = 16},
         tiledRgb, VEK_LAYOUT_RGB, tiledRgb},
        {"rgb in tiles and planes",
         {.width = 20, .height = 18, .samples = 3, .photometric = PHOTOMETRIC_RGB, .planar = PLANARCONFIG_SEPARATE,
          .tileWidth = 16, .tileLength = 16},
         planesOf(tiledRgb, 3, 1), VEK_LAYOUT_RGB, tiledRgb},
        {"bilevel in tiles",
         {.width = 20, .height = 18, .bits = 1, .photometric = PHOTOMETRIC_MINISWHITE, .tileWidth = 16,
          .tileLength = 16},
         tiledBits, VEK_LAYOUT_BILEVEL, bilevelPixels(tiledBits, 20, true)},
        {"palette 4 in tiles",
         {.width = 20, .height = 18, .bits = 4, .photometric = PHOTOMETRIC_PALETTE, .colorMap = colorMap(4),
          .tileWidth = 16, .tileLength = 16},
         tiledNibbles, VEK_LAYOUT_INDEXED, tiledIndices, paletteOf(colorMap(4))},
    };
}

// An ASSERT in here leaves only this function; the calling test carries on with its next check.
void expectPicture(const VekPicture &p, const Case &c) {
    EXPECT_EQ(p.width, int32_t(c.layout.width));
    EXPECT_EQ(p.height, int32_t(c.layout.height));
    ASSERT_EQ(p.layout, c.pictureLayout);
    // Comes before pictureBytes, which has to read the pixels.
    ASSERT_NE(p.pixels, nullptr);
    EXPECT_EQ(pictureBytes(p), c.pixels);
    if (c.palette.empty()) return;
    ASSERT_EQ(p.paletteCount, int32_t(c.palette.size()));
    for (size_t i = 0; i < c.palette.size(); ++i) {
        EXPECT_EQ(p.palette[i].r, c.palette[i].r) << i;
        EXPECT_EQ(p.palette[i].g, c.palette[i].g) << i;
        EXPECT_EQ(p.palette[i].b, c.palette[i].b) << i;
        EXPECT_EQ(p.palette[i].a, 255) << i;
    }
}

}  // namespace

// Each file is read by path, from memory and for its header alone, so all three ways must agree on
// one expectation.
TEST(TiffPictureRead, EveryNaturalLayoutFromFileAndMemory) {
    TempDir dir;
    for (const Case &c : naturalCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path("n.tif");
        makeTiff(path, c.layout, c.rows);
        // Set up after the fixture is written and before the results. Locals are destroyed in
        // reverse order, so the pictures are gone when the check ends.
        LeakCheck leaks;
        PictureResult fromFile = readTiffPicture(path);
        ASSERT_EQ(fromFile.status, 0);
        expectPicture(*fromFile.picture, c);
        const Bytes file = readFile(path);
        PictureResult fromMemory = readTiffPicture(Source::memory(file.data(), file.size()));
        ASSERT_EQ(fromMemory.status, 0);
        expectPicture(*fromMemory.picture, c);
        PictureResult header = readTiffPicture(path, 0, true);
        ASSERT_EQ(header.status, 0);
        // A header read leaves the pixels null but must already know the layout and the page
        // count.
        EXPECT_EQ(header.picture->pixels, nullptr);
        EXPECT_EQ(header.picture->layout, c.pictureLayout);
        EXPECT_EQ(header.picture->count, 1);
    }
}

TEST(TiffPictureRead, BilevelPagesStayBitsInEveryCoding) {
    TempDir dir;
    const uint32_t width = 37, height = 9;
    // 37 pixels take 5 bytes, the last with 5 pixels and 3 padding bits, so each coding also meets
    // a row that ends inside a byte.
    const Bytes stored = bilevelRows(width, height);
    struct Coding {
        uint16_t compression;
        int compressionRead;
    };
    // The second value is what the picture reports. The last coding, COMPRESSION_CCITTRLE, is
    // expected to come back as VEK_COMPRESSION_DEFAULT.
    const Coding codings[] = {{COMPRESSION_NONE, VEK_COMPRESSION_NONE},         {COMPRESSION_PACKBITS, VEK_COMPRESSION_PACKBITS},
                              {COMPRESSION_CCITTFAX3, VEK_COMPRESSION_GROUP3}, {COMPRESSION_CCITTFAX4, VEK_COMPRESSION_GROUP4},
                              {COMPRESSION_LZW, VEK_COMPRESSION_LZW},          {COMPRESSION_ADOBE_DEFLATE, VEK_COMPRESSION_DEFLATE},
                              {COMPRESSION_CCITTRLE, VEK_COMPRESSION_DEFAULT}};
    for (const Coding &c : codings)
        for (int photometric : {PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_MINISBLACK}) {
            SCOPED_TRACE(testing::Message() << "compression " << c.compression << ", photometric " << photometric);
            const std::string path = dir.path("b.tif");
            makeTiff(path, {.width = width, .height = height, .bits = 1, .photometric = photometric, .compression = c.compression},
                     stored);
            PictureResult r = readTiffPicture(path);
            ASSERT_EQ(r.status, 0);
            EXPECT_EQ(r.picture->layout, VEK_LAYOUT_BILEVEL);
            EXPECT_EQ(r.picture->stride, int32_t((width + 7) / 8));
            EXPECT_EQ(r.picture->bitsPerSample, 1);
            EXPECT_EQ(r.picture->compression, c.compressionRead);
            // None of the codings loses bits, so the expectation depends on the photometric tag
            // alone: the same stored rows come out inverted for min-is-white.
            EXPECT_EQ(pictureBytes(*r.picture), bilevelPixels(stored, width, photometric == PHOTOMETRIC_MINISWHITE));
        }
}

TEST(TiffPictureRead, MetadataOfTheFile) {
    TempDir dir;
    const std::string path = dir.path("m.tif");
    const Bytes icc = ramp(300);
    // The file is written with libtiff directly because TiffLayout has no fields for resolution,
    // profile or description. In the mode, w creates the file and l makes it little-endian.
    TIFF *t = TIFFOpen(path.c_str(), "wl");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 118.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 59.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_RIGHTTOP);
    // TIFFSetField takes variable arguments, so the compiler can't convert the count; the cast
    // gives it the 32-bit type that libtiff reads.
    TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.data());
    TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, "a plan, first floor");
    unsigned char row[2] = {5, 6};
    ASSERT_GE(TIFFWriteScanline(t, row, 0, 0), 0);
    // Closing writes the directory with all these tags, so the file can't be read before this.
    TIFFClose(t);

    PictureResult r = readTiffPicture(path);
    ASSERT_EQ(r.status, 0);
    const VekPicture &p = *r.picture;
    // The value stays in the file's own unit: 118 per centimetre is not turned into about 300 per
    // inch.
    EXPECT_DOUBLE_EQ(p.xResolution, 118.0);
    EXPECT_DOUBLE_EQ(p.yResolution, 59.0);
    EXPECT_EQ(p.resolutionUnit, VEK_UNIT_CENTIMETRE);
    EXPECT_EQ(p.orientation, ORIENTATION_RIGHTTOP);
    ASSERT_EQ(p.iccSize, icc.size());
    EXPECT_EQ(Bytes(p.icc, p.icc + p.iccSize), icc);
    ASSERT_NE(p.comment, nullptr);
    EXPECT_STREQ(p.comment, "a plan, first floor");
    EXPECT_EQ(p.bitsPerSample, 8);
    EXPECT_EQ(p.compression, VEK_COMPRESSION_NONE);

    // A file that says nothing leaves the fields empty.
    makeTiff(path, {.width = 2, .height = 1}, {1, 2});
    PictureResult plain = readTiffPicture(path);
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(plain.picture->xResolution, 0);
    // An absent tag reads as 0, which keeps it apart from a stored orientation of 1, the value
    // TIFF assumes by default.
    EXPECT_EQ(plain.picture->orientation, 0);
    EXPECT_EQ(plain.picture->icc, nullptr);
    EXPECT_EQ(plain.picture->comment, nullptr);
}

TEST(TiffPictureRead, EveryPageByItsIndex) {
    TempDir dir;
    const std::string path = dir.path("pages.tif");
    TIFF *t = TIFFOpen(path.c_str(), "wl");
    ASSERT_NE(t, nullptr);
    // The pages differ in width (3, 4, 5), depth, samples and coding, so a reader that carries a
    // setting over from one page to the next is caught.
    for (uint32_t page = 0; page < 3; ++page) {
        const uint32_t width = 3 + page;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, page == 1 ? 1 : 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, page == 2 ? 3 : 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, page == 2 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_COMPRESSION, page == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
        // The scanline size follows from the tags, so it is asked for after they are set: 3, 1 and
        // 15 bytes for the three pages.
        Bytes row(size_t(TIFFScanlineSize64(t)), uint8_t(0x40 + page));
        for (uint32_t y = 0; y < 2; ++y) ASSERT_GE(TIFFWriteScanline(t, row.data(), y, 0), 0);
        // Finishes the page and starts an empty directory, which is why each turn sets every tag
        // anew.
        ASSERT_EQ(TIFFWriteDirectory(t), 1);
    }
    TIFFClose(t);
    const int layouts[] = {VEK_LAYOUT_GREY, VEK_LAYOUT_BILEVEL, VEK_LAYOUT_RGB};
    const Bytes file = readFile(path);
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        for (bool memory : {false, true}) {
            PictureResult r = readTiffPicture(memory ? Source::memory(file.data(), file.size()) : Source::file(path.c_str()),
                                              index);
            ASSERT_EQ(r.status, 0);
            EXPECT_EQ(r.picture->width, 3 + index);
            EXPECT_EQ(r.picture->layout, layouts[index]);
            EXPECT_EQ(r.picture->index, index);
            EXPECT_EQ(r.picture->count, 3);
            // Page 1 stores 0x41, but its 4 pixels fill only the high half of the byte, so 0x40
            // remains. Pages 0 and 2 keep 0x40 and 0x42.
            EXPECT_EQ(r.picture->pixels[0], index == 1 ? 0x40 : 0x40 + index);  // bilevel: padding cleared
        }
    }
    // A negative index gets no special meaning such as the last page, and 3 is the first index
    // past the end.
    for (int index : {-1, 3, 100}) {
        LeakCheck leaks;
        PictureResult r = readTiffPicture(path, index);
        EXPECT_EQ(r.status, IMAGE_ERR_NO_FRAME) << index;
        EXPECT_FALSE(r.picture);
    }
}

TEST(TiffPictureRead, WhatIsNoReadableTiff) {
    TempDir dir;
    // Lives for the whole test, so that libtiff's complaints about these files are kept instead of
    // filling the output.
    MessageHost messages;
    struct Case {
        const char *name;
        Bytes bytes;
        int status;
    };
    // The byte-order mark and the number 42 together decide between the two statuses. Without
    // both, the content is no TIFF at all; with both, it is a TIFF that is broken. In the fourth
    // case the directory offset 8 is exactly the file's length, so nothing is left to read there.
    const Case cases[] = {
        {"empty", {}, IMAGE_ERR_BAD_FORMAT},
        {"a gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, IMAGE_ERR_BAD_FORMAT},
        {"the byte-order mark only", {'I', 'I', 0, 0, 1, 2, 3, 4}, IMAGE_ERR_BAD_FORMAT},
        {"a header without its directory", {'I', 'I', 42, 0, 8, 0, 0, 0}, IMAGE_ERR_CORRUPT},
        {"a big-endian header pointing nowhere", {'M', 'M', 0, 42, 0x7F, 0, 0, 0}, IMAGE_ERR_CORRUPT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LeakCheck leaks;
        writeFile(dir.path("x.tif"), c.bytes);
        EXPECT_EQ(readTiffPicture(dir.path("x.tif")).status, c.status);
        // For the empty case data() may be null with a size of 0, and that too must end in a
        // status.
        EXPECT_EQ(readTiffPicture(Source::memory(c.bytes.data(), c.bytes.size())).status, c.status);
    }
    // Only a path can fail in this way, so there is no counterpart from memory.
    EXPECT_EQ(readTiffPicture(dir.path("missing.tif")).status, IMAGE_ERR_CANNOT_OPEN);
}

TEST(TiffPictureRead, AStopEndsTheReadAndHandsNothing) {
    TempDir dir;
    const std::string path = dir.path("s.tif");
    // Strips, tiles and CMYK strips, so that stops are tried in different kinds of reads.
    const TiffLayout layouts[] = {
        {.width = 40, .height = 30, .samples = 3, .photometric = PHOTOMETRIC_RGB, .rowsPerStrip = 4},
        {.width = 40, .height = 30, .samples = 3, .photometric = PHOTOMETRIC_RGB, .tileWidth = 16, .tileLength = 16},
        {.width = 40, .height = 30, .samples = 4, .photometric = PHOTOMETRIC_SEPARATED, .rowsPerStrip = 4},
    };
    for (const TiffLayout &layout : layouts) {
        makeTiff(path, layout, ramp(size_t(40) * 30 * layout.samples));
        // The polls a whole read makes, then a stop at each of them.
        StopAt polls{std::numeric_limits<int>::max()};
        ASSERT_EQ(readTiffPicture(Source::file(path.c_str()), 0, false, StopPoll(StopAt::call, &polls)).status, 0);
        // With a single poll the loop below would never stop a read that is already under way.
        ASSERT_GT(polls.calls, 1);
        // Stops at each poll in turn, from the first to the last that the full read made. A stop
        // at any of them must hand out no picture and leak nothing.
        for (int at = 0; at < polls.calls; ++at) {
            SCOPED_TRACE(at);
            LeakCheck leaks;
            StopAt stopper{at};
            PictureResult r = readTiffPicture(Source::file(path.c_str()), 0, false, StopPoll(StopAt::call, &stopper));
            EXPECT_EQ(r.status, IMAGE_ERR_ABORTED);
            EXPECT_FALSE(r.picture);
            // Polls count from 0, so a stop at poll 2 means three calls. A higher count would show
            // that the reader went on after it was told to stop.
            EXPECT_EQ(stopper.calls, at + 1) << "no poll after the stop";
        }
    }
}

TEST(TiffPictureRead, AllocationFailureAtEveryStepHandsNothing) {
    TempDir dir;
    const std::string path = dir.path("a.tif");
    const std::vector<Case> cases = naturalCases();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file is written outside the lambda, so that the failing allocations hit the reader
        // and not the making of the fixture.
        makeTiff(path, c.layout, c.rows);
        exhaustAllocations([&] {
            PictureResult r = readTiffPicture(path);
            // Status and picture must agree: success comes with a picture, and any error without
            // one, so that no half-filled picture reaches the caller.
            EXPECT_EQ(r.status != 0, !r.picture);
            return r.status;
        });
    }
}

TEST(TiffPictureRead, DamagedFilesGiveAStatusAndCostWhatTheyHold) {
    TempDir dir;
    MessageHost messages;
    const std::string path = dir.path("d.tif");
    // Between them these cover LZW strips with associated alpha, one-bit Group 4, and 16-bit
    // Deflate in tiles and separate planes.
    const TiffLayout layouts[] = {
        {.width = 30, .height = 20, .samples = 4, .photometric = PHOTOMETRIC_RGB, .compression = COMPRESSION_LZW,
         .rowsPerStrip = 5, .extraSamples = {EXTRASAMPLE_ASSOCALPHA}},
        {.width = 30, .height = 20, .bits = 1, .photometric = PHOTOMETRIC_MINISWHITE,
         .compression = COMPRESSION_CCITTFAX4},
        {.width = 30, .height = 20, .bits = 16, .samples = 3, .photometric = PHOTOMETRIC_RGB,
         .compression = COMPRESSION_ADOBE_DEFLATE, .planar = PLANARCONFIG_SEPARATE, .tileWidth = 16, .tileLength = 16},
    };
    // 0 is in the list because damage can go unnoticed, for instance when it changes only pixel
    // values.
    const std::vector<int> statuses = {0, IMAGE_ERR_BAD_FORMAT, IMAGE_ERR_CORRUPT, IMAGE_ERR_READ, IMAGE_ERR_NO_FRAME,
                                       IMAGE_ERR_NO_MEMORY};
    for (const TiffLayout &layout : layouts) {
        // Rows are 120, 4 and 180 bytes for the three layouts. For separate planes the total still
        // fits: 3 planes of 60 bytes a row over 20 rows are the same 3600 bytes.
        const size_t rowBytes = (size_t(layout.width) * layout.bits * layout.samples + 7) / 8;
        makeTiff(path, layout, ramp(rowBytes * layout.height));
        const Bytes valid = readFile(path);
        auto check = [&](const Bytes &damaged) {
            LeakCheck leaks;
            // Records the biggest single request, so that damaged dimensions can't make the reader
            // ask for far more than the file could fill. The limit is 64 MiB or 4096 times the
            // file size; the second takes over above 16384 bytes.
            LargestRequest largest;
            PictureResult r = readTiffPicture(Source::memory(damaged.data(), damaged.size()));
            EXPECT_NE(std::find(statuses.begin(), statuses.end(), r.status), statuses.end()) << r.status;
            EXPECT_EQ(r.status != 0, !r.picture);
            // No block beyond what the file could fill (libtiff's floor of its own working memory).
            EXPECT_LE(largest.largest, std::max<size_t>(size_t(64) << 20, damaged.size() * 4096));
        };
        // The file is not passed through directoryFirst, so a cut can take away the directory as
        // well as image data.
        forEachTruncation(valid, check);
        // Flips keep the length and damage bytes in place, so they also reach tag values and
        // offsets that a truncation leaves whole.
        forEachByteFlip(valid, 400, 26, check);
    }
}
