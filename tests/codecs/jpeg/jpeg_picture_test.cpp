// JPEG pictures: grey stays grey, the metadata kept both ways with ImageMagick, qualities 0..100
// as libjpeg's cjpeg codes them, reduced decoding as djpeg's -scale gives it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/picture_support.h"
#include "tests/support/test_support.h"
#include "vekimage/vekimage.h"

using namespace vek::test;

namespace {

// An EXIF block in either byte order with one entry, the orientation.
Bytes exifWithOrientation(int orientation, bool bigEndian) {
    // Appends a 16-bit number in the chosen order: 42 becomes 00 2A in big-endian and 2A 00 in
    // little-endian.
    auto u16 = [&](Bytes &b, unsigned v) {
        if (bigEndian) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
        else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    };
    // Built from two 16-bit halves, whose order must follow the byte order as well: 8 becomes 00
    // 00 00 08 or 08 00 00 00.
    auto u32 = [&](Bytes &b, uint32_t v) {
        if (bigEndian) u16(b, v >> 16), u16(b, v & 0xFFFF);
        else u16(b, v & 0xFFFF), u16(b, v >> 16);
    };
    // The two letters tell a TIFF reader which byte order all the later numbers use.
    Bytes b = bigEndian ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
    u16(b, 42);
    // The directory starts at offset 8, directly after this header of 2 + 2 + 4 bytes.
    u32(b, 8);
    u16(b, 1);
    // Tag 0x0112 is the orientation, type 3 a 16-bit number, count 1. The value takes the first
    // two bytes of a four-byte field in either order, and the zero fills the rest.
    u16(b, 0x0112), u16(b, 3), u32(b, 1), u16(b, unsigned(orientation)), u16(b, 0);
    // No further directory follows. The block is 8 + 2 + 12 + 4 = 26 bytes.
    u32(b, 0);
    return b;
}

// A made-up profile large enough to need several APP2 markers.
Bytes fakeProfile(size_t size) {
    Bytes icc(size);
    // The i >> 8 term shifts the pattern by one every 256 bytes, so neighbouring blocks differ and
    // pieces joined in the wrong place would show.
    for (size_t i = 0; i < size; ++i) icc[i] = uint8_t(i * 131 + (i >> 8));
    return icc;
}

// A smooth colour picture (a photo as far as the coder can tell).
PicturePtr photo(int32_t width, int32_t height, int layout = VEK_LAYOUT_RGB) {
    // The slopes depend on the channel, so swapped channels are noticed. At x = 7, y = 7 the first
    // channel is 21 + 35 + 7 = 63.
    return makePicture(width, height, layout, [](int x, int y, int c) {
        return (x * (3 + c) + y * (5 - c) + (x * y) / 7) % 256;
    });
}

std::string magickFact(const std::string &path, const char *format) { return magickIdentify(path, format); }

}  // namespace

TEST(JpegPicture, ItsBytesAreThoseCjpegWritesAtEveryQuality) {
    VEK_REQUIRE_PEER("cjpeg");
    TempDir dir;
    for (int layout : {VEK_LAYOUT_RGB, VEK_LAYOUT_GREY}) {
        const PicturePtr picture = photo(37, 29, layout);
        const std::string pnm = dir.path("in.pnm");
        // cjpeg gets the same samples as our writer, in a form it can read.
        writeFile(pnm, pnmOf(*picture));
        for (int quality : {0, 10, 50, 75, 95, 100}) {
            SCOPED_TRACE(std::to_string(layout) + " quality " + std::to_string(quality));
            const std::string ours = dir.path("ours.jpg"), theirs = dir.path("theirs.jpg");
            VekWriteOptions o = writeOptions();
            o.quality = quality;
            ASSERT_EQ(vekPicture_write(picture.get(), ours.c_str(), &o), 0);
            // cjpeg takes 0 as 1, as libjpeg's quality scaling does.
            ASSERT_EQ(run("cjpeg -quality " + std::to_string(std::max(quality, 1)) + " " + shellQuote(pnm) + " > " +
                          shellQuote(theirs) + " 2>/dev/null"),
                      0);
            // Whole files are compared, so the tables, the sampling and the order of the markers
            // must agree as well as the coded picture.
            EXPECT_EQ(readFile(ours), readFile(theirs));
        }
    }
}

TEST(JpegPicture, GreyFilesStayOneChannelBothWays) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string peer = dir.path("peer.jpg"), ours = dir.path("ours.jpg");
    ASSERT_EQ(run("convert -size 40x30 gradient:black-white -colorspace Gray " + shellQuote(peer)), 0);
    const PictureRead read = readPicture(peer);
    ASSERT_EQ(read.status, 0);
    EXPECT_EQ(read.picture->layout, VEK_LAYOUT_GREY);
    // Our decoded samples must be the ones ImageMagick gets from the same file.
    EXPECT_EQ(pictureRows(*read.picture), magickSamples(peer, "gray"));
    // Null options ask for the defaults; the one-channel layout of the picture alone must lead to
    // a grey file.
    ASSERT_EQ(vekPicture_write(read.picture.get(), ours.c_str(), nullptr), 0);
    EXPECT_EQ(magickFact(ours, "%[channels]"), "gray");
}

TEST(JpegPicture, MetadataWrittenIsWhatImageMagickReads) {
    VEK_REQUIRE_PEER("identify");
    TempDir dir;
    const std::string path = dir.path("meta.jpg"), extracted = dir.path("out.icc");
    const PicturePtr picture = photo(24, 16);
    // A JPEG marker segment holds less than 65536 bytes, so a profile of 150000 must be split over
    // three markers and joined again by the reader.
    const Bytes exif = exifWithOrientation(6, true), icc = fakeProfile(150000);
    ASSERT_EQ(vekPicture_setExif(picture.get(), exif.data(), exif.size()), 0);
    ASSERT_EQ(vekPicture_setIcc(picture.get(), icc.data(), icc.size()), 0);
    ASSERT_EQ(vekPicture_setComment(picture.get(), "a comment from us"), 0);
    // Different values for the two directions, so that a swap would be noticed.
    picture->xResolution = 300;
    picture->yResolution = 150;
    picture->resolutionUnit = VEK_UNIT_INCH;
    ASSERT_EQ(vekPicture_write(picture.get(), path.c_str(), nullptr), 0);
    EXPECT_EQ(magickFact(path, "%[EXIF:Orientation]|%c|%x %y|%U"), "6|a comment from us|300 150|PixelsPerInch");
    // Converting to a name ending in .icc makes ImageMagick write out the embedded profile, joined
    // from its markers.
    ASSERT_EQ(run("convert " + shellQuote(path) + " " + shellQuote(extracted)), 0);
    EXPECT_EQ(readFile(extracted), icc);

    const PictureRead back = readPicture(path);
    ASSERT_EQ(back.status, 0);
    // Only a reference into back, which has to stay alive for all the checks below.
    const VekPicture &p = *back.picture;
    EXPECT_EQ(p.orientation, 6);
    // The size is asserted first, because the next line builds its copy from the pointer and this
    // size.
    ASSERT_EQ(p.exifSize, exif.size());
    EXPECT_EQ(Bytes(p.exif, p.exif + p.exifSize), exif);
    ASSERT_EQ(p.iccSize, icc.size());
    EXPECT_EQ(Bytes(p.icc, p.icc + p.iccSize), icc);
    EXPECT_STREQ(p.comment, "a comment from us");
    EXPECT_EQ(p.xResolution, 300);
    EXPECT_EQ(p.yResolution, 150);
    EXPECT_EQ(p.resolutionUnit, VEK_UNIT_INCH);
    EXPECT_EQ(p.compression, VEK_COMPRESSION_JPEG);
}

TEST(JpegPicture, MetadataImageMagickWritesIsRead) {
    VEK_REQUIRE_PEER("convert");
    // ImageMagick embeds only a profile it can parse: ghostscript's sRGB profile.
    const std::string icc = "/usr/share/color/icc/ghostscript/srgb.icc";
    // An empty result is taken as a missing profile. On a CI machine that is a failure, elsewhere
    // the test is skipped, so a gap in the CI setup cannot pass unnoticed.
    if (readFile(icc).empty()) {
        if (std::getenv("CI")) FAIL() << "missing " << icc;
        GTEST_SKIP() << "missing " << icc;
    }
    TempDir dir;
    const std::string path = dir.path("peer.jpg");
    ASSERT_EQ(run("convert -size 20x10 xc:teal -density 72 -units PixelsPerCentimeter -set comment 'hello there' "
                  "-profile " + shellQuote(icc) + " " + shellQuote(path) + " 2>/dev/null"),
              0);
    const PictureRead read = readPicture(path);
    ASSERT_EQ(read.status, 0);
    const VekPicture &p = *read.picture;
    EXPECT_EQ(p.layout, VEK_LAYOUT_RGB);
    EXPECT_EQ(p.xResolution, 72);
    // The number 72 must come back together with its own unit, not converted to inches.
    EXPECT_EQ(p.resolutionUnit, VEK_UNIT_CENTIMETRE);
    EXPECT_STREQ(p.comment, "hello there");
    EXPECT_EQ(Bytes(p.icc, p.icc + p.iccSize), readFile(icc));
    // No orientation was given to ImageMagick, and 0 is the value for a file that states none.
    EXPECT_EQ(p.orientation, 0);
}

TEST(JpegPicture, OrientationIsReadInEitherByteOrderAndStrippingDropsTheMetadata) {
    TempDir dir;
    const std::string path = dir.path("a.jpg");
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        const PicturePtr picture = photo(9, 9);
        const Bytes exif = exifWithOrientation(8, bigEndian);
        ASSERT_EQ(vekPicture_setExif(picture.get(), exif.data(), exif.size()), 0);
        ASSERT_EQ(vekPicture_setComment(picture.get(), "kept"), 0);
        ASSERT_EQ(vekPicture_write(picture.get(), path.c_str(), nullptr), 0);
        EXPECT_EQ(readPicture(path).picture->orientation, 8);
        VekWriteOptions strip = writeOptions();
        strip.flags = VEK_WRITE_STRIP_METADATA;
        // The same picture is written again, still carrying its EXIF block and comment, so their
        // absence afterwards is due to the flag alone.
        ASSERT_EQ(vekPicture_write(picture.get(), path.c_str(), &strip), 0);
        const PictureRead stripped = readPicture(path);
        ASSERT_EQ(stripped.status, 0);
        // Dropped metadata reads back as null pointers, not as empty blocks.
        EXPECT_EQ(stripped.picture->exif, nullptr);
        EXPECT_EQ(stripped.picture->comment, nullptr);
        // The orientation came from the EXIF block, so it goes when the block is stripped.
        EXPECT_EQ(stripped.picture->orientation, 0);
    }
}

TEST(JpegPicture, ATargetSizeDecodesAtTheSmallestScaleThatStillHoldsIt) {
    VEK_REQUIRE_PEER("djpeg");
    TempDir dir;
    const std::string path = dir.path("photo.jpg");
    const PicturePtr picture = photo(400, 300);
    ASSERT_EQ(vekPicture_write(picture.get(), path.c_str(), nullptr), 0);
    struct Case {
        // A target of 0 leaves that side free; with both at 0 the picture keeps its full size.
        int32_t targetWidth, targetHeight;
        int32_t width, height;
        const char *scale;
    };
    // Reduced sides are rounded up: 300 / 8 = 37.5 becomes 38, so 50 by 38 is still met at 1/8.
    // One pixel more, 51, needs 1/4, where the width is 100. A height of 76 just misses the 75 of
    // 1/4 and takes 1/2. A target beyond the picture gives full size, never an enlargement.
    const Case cases[] = {
        {50, 38, 50, 38, "1/8"}, {51, 38, 100, 75, "1/4"}, {0, 76, 200, 150, "1/2"},
        {201, 0, 400, 300, "1/1"}, {0, 0, 400, 300, "1/1"}, {1000, 1000, 400, 300, "1/1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scale);
        LeakCheck leaks;
        VekReadOptions o = readOptions();
        o.targetWidth = c.targetWidth;
        o.targetHeight = c.targetHeight;
        const PictureRead read = readPicture(path, &o);
        ASSERT_EQ(read.status, 0);
        EXPECT_EQ(read.picture->width, c.width);
        EXPECT_EQ(read.picture->height, c.height);
        std::string ppm;
        ASSERT_EQ(run("djpeg -scale " + std::string(c.scale) + " -ppm " + shellQuote(path), &ppm), 0);
        const Bytes rows = pictureRows(*read.picture);
        // Guards the subtraction from the end of the output on the next line.
        ASSERT_GE(ppm.size(), rows.size());
        // The PPM text header comes first and its length varies, so the samples are taken from the
        // end of the output.
        EXPECT_EQ(Bytes(ppm.end() - std::ptrdiff_t(rows.size()), ppm.end()), rows);
        // The other options stay set, so a header-only read with the same target must report the
        // reduced width, not the one stored in the file.
        o.flags = VEK_READ_HEADER_ONLY;
        const PictureRead header = readPicture(path, &o);
        ASSERT_EQ(header.status, 0);
        EXPECT_EQ(header.picture->width, c.width);
    }
}

TEST(JpegPicture, SeparatedFilesReadAsTheirRgbThroughThePluginReader) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string path = dir.path("cmyk.jpg");
    // Gives a file with four components, which both readers have to turn into RGB.
    ASSERT_EQ(run("convert -size 30x20 gradient:red-blue -colorspace CMYK " + shellQuote(path)), 0);
    const PictureRead read = readPicture(path);
    ASSERT_EQ(read.status, 0);
    EXPECT_EQ(read.picture->layout, VEK_LAYOUT_RGB);
    unsigned char *rgb = nullptr;
    ImageSize size{};
    ASSERT_EQ(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), IMAGEFILE_JPEG, nullptr, 0), 0);
    // Copied before the reader's buffer is freed on the next line.
    const Bytes planar(rgb, rgb + 3 * size_t(size.x) * size_t(size.y));
    ruxSystem_vekFree(rgb);
    // The plug-in reader returns row-planar data and the picture reader interleaved samples, so
    // one is rearranged before they are compared.
    EXPECT_EQ(pictureRows(*read.picture), planarToInterleaved(planar, size.x, size.y));
}

TEST(JpegPicture, TheQualityOfThePluginEntryPointsStillStopsAt90) {
    TempDir dir;
    const std::string plugin = dir.path("plugin.jpg"), ours = dir.path("ours.jpg"), q75 = dir.path("q75.jpg");
    const PicturePtr picture = photo(32, 32);
    Bytes planar(3 * 32 * 32);
    const Bytes rows = pictureRows(*picture);
    // The plug-in writer needs the same samples row-planar, so that a difference between the files
    // can come only from the quality.
    planar = interleavedToPlanar(rows, 32, 32);
    const ImageSize size{32, 32};
    ASSERT_EQ(imageRUX_extCreateFileFromRGB(plugin.c_str(), IMAGEFILE_JPEG, COLORMODE_RGB, &size, planar.data(), 95, 0), 0);
    VekWriteOptions o = writeOptions();
    o.quality = 75;
    ASSERT_EQ(vekPicture_write(picture.get(), q75.c_str(), &o), 0);
    o.quality = 95;
    ASSERT_EQ(vekPicture_write(picture.get(), ours.c_str(), &o), 0);
    EXPECT_EQ(readFile(plugin), readFile(q75)) << "the plug-in entry point takes 95 as its default, 75";
    // Shows that 95 and 75 do give different files for this picture, without which the equality
    // above would prove nothing.
    EXPECT_NE(readFile(ours), readFile(q75));
}
