// The TIFF picture writer: every layout in every coding it offers, read back by our reader and
// checked tag by tag with libtiff; the predictor, the strips, metadata, stops and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "codecs/tiff/tiff_picture.h"
#include "color/rows.h"
#include "tests/codecs/tiff/tiff_fixtures.h"
#include "tests/support/picture_samples.h"

using namespace vek;
using namespace vek::test;

namespace {

// Rows of a picture: smooth fields with some detail, as photographs and drawings have; palette
// indices below 5; bilevel rows without stray bits past their width.
Bytes rowsOf(int32_t width, int32_t height, int layout) {
    // The dereference relies on widths and layouts for which a row size exists. The fill below
    // works on bytes, not pixels: x is the byte index divided by the channel count, and c is the
    // channel within the pixel.
    const size_t rowBytes = *layoutRowBytes(width, layout);
    const int channels = layoutChannels(layout);
    Bytes rows(rowBytes * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        unsigned char *row = rows.data() + size_t(y) * rowBytes;
        for (size_t i = 0; i < rowBytes; ++i) {
            const size_t x = i / size_t(channels), c = i % size_t(channels);
            // Indices move in runs of three pixels: x 7 in row 4 gives (2 + 4) % 5 = 1. Other
            // layouts get a ramp with a small ripple: x 10, y 2, channel 1 gives 20 + 6 + 20 + 0 =
            // 46. Sums past 255 wrap, which the 61 by 23 pictures never reach, so the JPEG case
            // meets no sudden jumps.
            row[i] = layout == VEK_LAYOUT_INDEXED ? uint8_t((x / 3 + size_t(y)) % 5)
                                                  : uint8_t(x * 2 + size_t(y) * 3 + c * 20 + (x * size_t(y)) % 5);
        }
        // A bilevel row of 61 pixels takes 8 bytes and leaves 3 spare bits. The fill sets those
        // too, so they are zeroed to let whole rows be compared byte for byte.
        if (layout == VEK_LAYOUT_BILEVEL) clearPaddingBits(row, width);
    }
    return rows;
}

// The rows use indices 0 to 4 whatever colours says, so it must be at least 5; a larger count only
// lengthens the palette. Entry 4 is (200, 95, 16), and later entries wrap at 256. Every entry is
// opaque, which lets the picture stay a palette one when written.
PictureOwner pictureOf(int32_t width, int32_t height, int layout, int colours = 5) {
    PictureOwner p = makePicture(width, height, layout, rowsOf(width, height, layout));
    if (layout == VEK_LAYOUT_INDEXED) {
        p->paletteCount = colours;
        for (int i = 0; i < colours; ++i)
            p->palette[i] = VekColor{uint8_t(i * 50), uint8_t(255 - i * 40), uint8_t(i * i), 255};
    }
    return p;
}

// Peak signal-to-noise ratio in decibels, over the length of a, so b must be at least as long.
// Equal inputs return 99 instead of dividing by zero. An error of 8 in every byte gives 10 *
// log10(65025 / 64), about 30.1, so the limit of 30 used below allows a root mean square error of
// about 8.
double psnr(const Bytes &a, const Bytes &b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

}  // namespace

TEST(TiffPictureWrite, EveryLayoutInEveryCodingReadsBack) {
    TempDir dir;
    const std::string path = dir.path("w.tif");
    struct Stored {
        int layout;
        uint16_t photometric, bits, samples;
    };
    // What libtiff should find for each layout. The palette picture has five colours, so its
    // indices fit in 4 bits.
    const Stored layouts[] = {
        {VEK_LAYOUT_BILEVEL, PHOTOMETRIC_MINISWHITE, 1, 1}, {VEK_LAYOUT_GREY, PHOTOMETRIC_MINISBLACK, 8, 1},
        {VEK_LAYOUT_GREY_ALPHA, PHOTOMETRIC_MINISBLACK, 8, 2}, {VEK_LAYOUT_INDEXED, PHOTOMETRIC_PALETTE, 4, 1},
        {VEK_LAYOUT_RGB, PHOTOMETRIC_RGB, 8, 3}, {VEK_LAYOUT_RGBA, PHOTOMETRIC_RGB, 8, 4},
    };
    struct Coding {
        int compression;
        uint16_t stored;
    };
    const Coding codings[] = {
        {VEK_COMPRESSION_NONE, COMPRESSION_NONE},        {VEK_COMPRESSION_LZW, COMPRESSION_LZW},
        {VEK_COMPRESSION_DEFLATE, COMPRESSION_ADOBE_DEFLATE}, {VEK_COMPRESSION_PACKBITS, COMPRESSION_PACKBITS},
        {VEK_COMPRESSION_GROUP4, COMPRESSION_CCITTFAX4}, {VEK_COMPRESSION_GROUP3, COMPRESSION_CCITTFAX3},
        {VEK_COMPRESSION_JPEG, COMPRESSION_JPEG},
    };
    for (const Stored &s : layouts)
        for (const Coding &c : codings) {
            SCOPED_TRACE(testing::Message() << "layout " << s.layout << ", compression " << c.compression);
            const bool fax = c.compression == VEK_COMPRESSION_GROUP4 || c.compression == VEK_COMPRESSION_GROUP3;
            const bool jpeg = c.compression == VEK_COMPRESSION_JPEG;
            // The fax codings take bilevel only and JPEG takes grey and RGB only; the other four
            // take every layout. Of the 42 pairs, 24 + 2 + 2 = 28 must be written and the other 14
            // refused.
            const bool takes = fax ? s.layout == VEK_LAYOUT_BILEVEL
                                   : !jpeg || s.layout == VEK_LAYOUT_GREY || s.layout == VEK_LAYOUT_RGB;
            PictureOwner picture = pictureOf(61, 23, s.layout);
            // Declared after the source picture and before the one read back: the source is
            // allocated before the check starts, and the read picture is destroyed before the
            // check ends.
            LeakCheck leaks;
            const int status = writeTiffPicture(path, *picture, writeOptions(c.compression));
            if (!takes) {
                EXPECT_EQ(status, IMAGE_ERR_BAD_ARG);
                continue;
            }
            ASSERT_EQ(status, 0);
            {
                // The inner block ends the life of the libtiff handle before our own reader opens
                // the same file.
                TiffTags tags(path);
                ASSERT_TRUE(tags);
                EXPECT_EQ(tags.u16(TIFFTAG_COMPRESSION), c.stored);
                // Colour JPEG is stored as YCbCr, though the picture handed in is RGB; the reader
                // must still report the RGB layout.
                EXPECT_EQ(tags.u16(TIFFTAG_PHOTOMETRIC),
                          jpeg && s.layout == VEK_LAYOUT_RGB ? PHOTOMETRIC_YCBCR : s.photometric);
                EXPECT_EQ(tags.u16(TIFFTAG_BITSPERSAMPLE), s.bits);
                EXPECT_EQ(tags.u16(TIFFTAG_SAMPLESPERPIXEL), s.samples);
                uint16_t extraCount = 0, *extra = nullptr;
                // TIFFGetField leaves its outputs alone when the tag is absent, so the count has
                // to start at zero. The array belongs to libtiff and is read only while the handle
                // is open.
                TIFFGetField(tags.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
                EXPECT_EQ(extraCount, layoutHasAlpha(s.layout) ? 1 : 0);
                if (extraCount) {
                    EXPECT_EQ(extra[0], EXTRASAMPLE_UNASSALPHA);
                }
                if (fax) {
                    EXPECT_EQ(TIFFNumberOfStrips(tags.get()), 1u) << "one strip: the coder never restarts";
                }
            }
            PictureResult back = readTiffPicture(path);
            ASSERT_EQ(back.status, 0);
            EXPECT_EQ(back.picture->layout, s.layout);
            // JPEG loses detail, so closeness is measured instead of equality, and the exact
            // comparison below is skipped.
            if (jpeg) {
                EXPECT_GT(psnr(pictureBytes(*back.picture), pictureBytes(*picture)), 30);
                continue;
            }
            EXPECT_EQ(pictureBytes(*back.picture), pictureBytes(*picture));
            if (s.layout != VEK_LAYOUT_INDEXED) continue;
            // Compares all four bytes of each entry. A TIFF colour map has 16 bits per component
            // and no alpha, so this also shows that the values return to the same 8 bits and read
            // as opaque.
            for (int i = 0; i < 5; ++i) EXPECT_EQ(std::memcmp(&back.picture->palette[i], &picture->palette[i], 4), 0) << i;
        }
}

TEST(TiffPictureWrite, TheTypesDefaultCompressions) {
    TempDir dir;
    const std::string path = dir.path("d.tif");
    struct Case {
        int layout, type;
        uint16_t compression;
    };
    // No compression is named in the options, so the file type decides: the plain type stores even
    // bilevel rows uncompressed, while the compressed type picks LZW, or Group 4 for bilevel.
    const Case cases[] = {
        {VEK_LAYOUT_RGB, IMAGEFILE_TIFF, COMPRESSION_NONE},
        {VEK_LAYOUT_BILEVEL, IMAGEFILE_TIFF, COMPRESSION_NONE},
        {VEK_LAYOUT_RGB, IMAGEFILE_TIFF_COMPRESSED, COMPRESSION_LZW},
        {VEK_LAYOUT_INDEXED, IMAGEFILE_TIFF_COMPRESSED, COMPRESSION_LZW},
        {VEK_LAYOUT_BILEVEL, IMAGEFILE_TIFF_COMPRESSED, COMPRESSION_CCITTFAX4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.layout << " " << c.type);
        ASSERT_EQ(writeTiffPicture(path, *pictureOf(9, 4, c.layout), writeOptions(), c.type), 0);
        EXPECT_EQ(TiffTags(path).u16(TIFFTAG_COMPRESSION), c.compression);
    }
}

TEST(TiffPictureWrite, HorizontalPredictorForGreyAndColourByDefault) {
    TempDir dir;
    const std::string path = dir.path("p.tif");
    struct Case {
        const char *name;
        // A predictor of -1 leaves the choice to the writer, 0 turns it off and 1 asks for it.
        // Asking for it on bilevel rows is not an error: the write succeeds without the tag.
        int layout, compression, predictor;
        uint16_t stored;  // 0: no Predictor tag
    };
    const Case cases[] = {
        {"grey lzw", VEK_LAYOUT_GREY, VEK_COMPRESSION_LZW, -1, PREDICTOR_HORIZONTAL},
        {"grey alpha deflate", VEK_LAYOUT_GREY_ALPHA, VEK_COMPRESSION_DEFLATE, -1, PREDICTOR_HORIZONTAL},
        {"rgb lzw", VEK_LAYOUT_RGB, VEK_COMPRESSION_LZW, -1, PREDICTOR_HORIZONTAL},
        {"rgba deflate", VEK_LAYOUT_RGBA, VEK_COMPRESSION_DEFLATE, -1, PREDICTOR_HORIZONTAL},
        {"rgb lzw, predictor off", VEK_LAYOUT_RGB, VEK_COMPRESSION_LZW, 0, 0},
        {"rgb packbits", VEK_LAYOUT_RGB, VEK_COMPRESSION_PACKBITS, -1, 0},
        {"palette lzw", VEK_LAYOUT_INDEXED, VEK_COMPRESSION_LZW, -1, 0},
        {"bilevel lzw", VEK_LAYOUT_BILEVEL, VEK_COMPRESSION_LZW, -1, 0},
        {"bilevel lzw, predictor asked", VEK_LAYOUT_BILEVEL, VEK_COMPRESSION_LZW, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VekWriteOptions o = writeOptions(c.compression);
        o.predictor = c.predictor;
        // Wide enough for eight-bit indices.
        PictureOwner p = pictureOf(40, 6, c.layout, 200);
        ASSERT_EQ(writeTiffPicture(path, *p, o), 0);
        EXPECT_EQ(TiffTags(path).u16(TIFFTAG_PREDICTOR), c.stored);
        PictureResult back = readTiffPicture(path);
        ASSERT_EQ(back.status, 0);
        // The predictor stores differences between neighbouring samples, so equal bytes here show
        // that the reader undid it.
        EXPECT_EQ(pictureBytes(*back.picture), pictureBytes(*p));
    }
    // Asked for, the predictor differences palette indices too.
    VekWriteOptions o = writeOptions(VEK_COMPRESSION_LZW);
    o.predictor = 1;
    // The 200 colours matter: five would be stored as 4-bit indices, and horizontal differencing
    // in libtiff needs samples of at least 8 bits.
    PictureOwner p = pictureOf(40, 6, VEK_LAYOUT_INDEXED, 200);
    ASSERT_EQ(writeTiffPicture(path, *p, o), 0);
    EXPECT_EQ(TiffTags(path).u16(TIFFTAG_PREDICTOR), PREDICTOR_HORIZONTAL);
}

TEST(TiffPictureWrite, StripsOfAbout64KilobytesOfCodedData) {
    TempDir dir;
    const std::string path = dir.path("s.tif");
    struct Case {
        const char *name;
        int layout, compression;
        // Uncompressed, 65536 / 3000 rounds down to 21 rows. At 2:1 the budget doubles and gives
        // 43. At 8:1 it gives 174, raised to 176, a multiple of 16, so that JPEG blocks are not
        // cut. All of these stay below the 300 rows of the picture, so its height does not limit
        // them.
        uint32_t rowsPerStrip;
    };
    // 1000 pixels of RGB are 3000 bytes a row.
    const Case cases[] = {
        {"uncompressed", VEK_LAYOUT_RGB, VEK_COMPRESSION_NONE, 65536 / 3000},
        {"packbits", VEK_LAYOUT_RGB, VEK_COMPRESSION_PACKBITS, 65536 / 3000},
        {"lzw, about 2:1", VEK_LAYOUT_RGB, VEK_COMPRESSION_LZW, 2 * 65536 / 3000},
        {"deflate, about 2:1", VEK_LAYOUT_RGB, VEK_COMPRESSION_DEFLATE, 2 * 65536 / 3000},
        {"jpeg, about 8:1, whole blocks", VEK_LAYOUT_RGB, VEK_COMPRESSION_JPEG, 176},
        {"group 4: one strip", VEK_LAYOUT_BILEVEL, VEK_COMPRESSION_GROUP4, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(writeTiffPicture(path, *pictureOf(1000, 300, c.layout), writeOptions(c.compression)), 0);
        EXPECT_EQ(TiffTags(path).u32(TIFFTAG_ROWSPERSTRIP), c.rowsPerStrip);
    }
}

TEST(TiffPictureWrite, MetadataUnlessStripped) {
    TempDir dir;
    const std::string path = dir.path("m.tif");
    PictureOwner p = pictureOf(5, 3, VEK_LAYOUT_RGB);
    p->xResolution = 300;
    // Differs from the horizontal value so that swapped axes would show.
    p->yResolution = 150;
    p->resolutionUnit = VEK_UNIT_CENTIMETRE;
    // Not the usual top-left orientation, so a dropped tag could not pass for a kept one.
    p->orientation = ORIENTATION_LEFTBOT;
    // Filler bytes, not a real profile: the test needs the writer to carry them without parsing,
    // and compares only the size.
    const Bytes icc(500, 0x5A);
    ASSERT_EQ(p.setIcc(icc.data(), icc.size()), 0);
    ASSERT_EQ(p.setComment("section A-A"), 0);
    for (bool strip : {false, true}) {
        SCOPED_TRACE(strip);
        VekWriteOptions o = writeOptions();
        if (strip) o.flags |= VEK_WRITE_STRIP_METADATA;
        ASSERT_EQ(writeTiffPicture(path, *p, o), 0);
        PictureResult back = readTiffPicture(path);
        ASSERT_EQ(back.status, 0);
        const VekPicture &b = *back.picture;
        // The orientation says how the stored rows are shown: it is kept either way.
        EXPECT_EQ(b.orientation, ORIENTATION_LEFTBOT);
        EXPECT_EQ(b.xResolution, strip ? 0 : 300);
        EXPECT_EQ(b.yResolution, strip ? 0 : 150);
        // The unit is compared only when a resolution was written, since it means nothing beside
        // zeros.
        if (!strip) {
            EXPECT_EQ(b.resolutionUnit, VEK_UNIT_CENTIMETRE);
        }
        EXPECT_EQ(b.iccSize, strip ? 0 : icc.size());
        EXPECT_EQ(b.comment == nullptr, strip);
        // Guards the string comparison, as the comment is expected to be null after stripping.
        if (!strip) {
            EXPECT_STREQ(b.comment, "section A-A");
        }
    }
}

// A TIFF colour map cannot hold alpha, so the writer expands the indices to RGBA. Both sources of
// transparency are covered: entry 1 brings its own alpha of 128, and transparentIndex turns the
// 255 of entry 2 into 0 while its colour stays.
TEST(TiffPictureWrite, APaletteWithTransparencyIsKeptAsRgba) {
    TempDir dir;
    const std::string path = dir.path("t.tif");
    PictureOwner p = makePicture(3, 1, VEK_LAYOUT_INDEXED, {0, 1, 2});
    p->paletteCount = 3;
    p->palette[0] = {10, 20, 30, 255};
    p->palette[1] = {40, 50, 60, 128};
    p->palette[2] = {70, 80, 90, 255};
    p->transparentIndex = 2;
    ASSERT_EQ(writeTiffPicture(path, *p, writeOptions()), 0);
    PictureResult back = readTiffPicture(path);
    ASSERT_EQ(back.status, 0);
    EXPECT_EQ(back.picture->layout, VEK_LAYOUT_RGBA);
    EXPECT_EQ(pictureBytes(*back.picture), (Bytes{10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0}));
}

// Through the picture API, whose write removes what a failed write made.
TEST(TiffPictureWrite, AStopOrAFailureLeavesNoFile) {
    TempDir dir;
    MessageHost messages;
    const std::string path = dir.path("f.tif");
    PictureOwner p = pictureOf(50, 40, VEK_LAYOUT_RGB);
    auto exists = [&] {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    };
    // Stops at the first call, the second and the fortieth, the last matching the 40 rows of the
    // picture. The call count of at + 1 shows that the writer does not ask again once told to
    // stop.
    for (int at : {0, 1, 39}) {
        SCOPED_TRACE(at);
        LeakCheck leaks;
        StopAt stopper{at};
        VekWriteOptions o = writeOptions(VEK_COMPRESSION_LZW);
        o.stop = StopAt::call;
        o.stopContext = &stopper;
        EXPECT_EQ(vekPicture_write(p.get(), path.c_str(), &o), IMAGE_ERR_ABORTED);
        EXPECT_EQ(stopper.calls, at + 1);
        EXPECT_FALSE(exists()) << "the stopped file was removed";
    }
    {
        // The limit lies below the 6000 bytes of pixels, so the write fails partway, after the
        // file was opened. It applies only within this block.
        FileSizeLimit limit(4096);
        const VekWriteOptions o = writeOptions(VEK_COMPRESSION_NONE);  // 6000 bytes of pixels
        EXPECT_EQ(vekPicture_write(p.get(), path.c_str(), &o), IMAGE_ERR_WRITE);
        EXPECT_EQ(writeTiffPicture(path, *p, o), IMAGE_ERR_WRITE);
    }
    // The direct call to writeTiffPicture above does not go through the removal in the picture
    // API, so any partial file is deleted here. Otherwise the final check could find it and blame
    // the refused writes.
    std::remove(path.c_str());
    EXPECT_EQ(writeTiffPicture(dir.path("no/such/folder.tif"), *p, writeOptions()), IMAGE_ERR_CANNOT_OPEN);
    // Clearing pixels in a copy leaves p whole for the next write.
    VekPicture empty = *p;
    empty.pixels = nullptr;
    EXPECT_EQ(writeTiffPicture(path, empty, writeOptions()), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(writeTiffPicture(path, *p, writeOptions(VEK_COMPRESSION_LOSSY)), IMAGE_ERR_BAD_ARG);
    EXPECT_FALSE(exists()) << "nothing made for a write refused";
}

TEST(TiffPictureWrite, AllocationFailureAtEveryStep) {
    TempDir dir;
    const std::string path = dir.path("a.tif");
    // Three different paths: packed bits, a colour map, and an extra alpha sample.
    for (int layout : {VEK_LAYOUT_BILEVEL, VEK_LAYOUT_INDEXED, VEK_LAYOUT_RGBA}) {
        SCOPED_TRACE(layout);
        PictureOwner p = pictureOf(30, 10, layout);
        // The picture is built outside the lambda, so only allocations made by the write are put
        // to the test, and the same input serves each repeat.
        exhaustAllocations([&] { return writeTiffPicture(path, *p, writeOptions(VEK_COMPRESSION_LZW)); });
    }
}
