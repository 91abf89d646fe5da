// PNG files written: every layout read back exactly, the header each layout gets, palettes at
// their smallest depth with tRNS only for alpha, metadata, options, stops and failures. pngcheck
// passes every file written here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "codecs/png/png.h"
#include "tests/codecs/png/png_fixture.h"
#include "tests/support/picture_codec.h"

using namespace vek;
using namespace vek::test;

namespace {

// bytes stays empty when status is not 0, so tests that look into the file rely on a successful
// write.
struct Written {
    int status = 0;
    Bytes bytes;
};

Written writePng(const VekPicture &p, const VekWriteOptions &options = writeOptions()) {
    // The directory lives only as long as this call. The file is therefore read into memory and
    // checked by pngcheck before returning.
    TempDir dir;
    const std::string path = dir.path("out.png");
    Written w{writePictureFile(vek::png::codec, IMAGEFILE_PNG, p, path, options), {}};
    if (w.status == 0) {
        w.bytes = readFile(path);
        // A missing pngcheck is tolerated on a developer's machine, but it fails the test when the
        // CI variable is set, so the check cannot silently drop out there.
        if (!findProgram("pngcheck").empty()) {
            std::string report;
            EXPECT_EQ(run("pngcheck " + shellQuote(path) + " 2>&1", &report), 0) << report;
        } else if (std::getenv("CI")) {
            ADD_FAILURE() << "peer tool missing: pngcheck";
        }
    }
    return w;
}

// The IHDR fields: bit depth, colour type, interlace method.
struct Ihdr {
    int depth, colorType, interlace;
    bool operator==(const Ihdr &) const = default;
};
// IHDR's data starts at offset 16 with 4 bytes each of width and height, so the depth is at 24 and
// the colour type at 25. The compression and filter bytes come between that and the interlace byte
// at 28. at() throws on a file too short to have them.
Ihdr ihdrOf(const Bytes &png) { return {png.at(24), png.at(25), png.at(28)}; }

bool hasChunk(const Bytes &png, const char *type) {
    // Goes from chunk to chunk and does not search the bytes, so the same four letters inside
    // compressed data cannot match. Each step is the length plus 12 for the length, type and check
    // value: IHDR with 13 bytes at offset 8 leads to 33.
    for (size_t at = 8; at + 8 <= png.size();) {
        const uint32_t length = uint32_t(png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]);
        if (std::memcmp(&png[at + 4], type, 4) == 0) return true;
        at += 12 + size_t(length);
    }
    return false;
}

// count must be from 1 to 256. Zero would divide by zero in the pixel loop, which is why the test
// of an empty palette clears paletteCount only afterwards.
PictureOwner indexedPicture(int32_t count, bool alpha) {
    PictureOwner p = patternPicture(19, 7, VEK_LAYOUT_INDEXED);
    p->paletteCount = count;
    for (int32_t i = 0; i < count; ++i) p->palette[i] = VekColor{uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7), 255};
    // One entry in the middle becomes partly transparent, for example entry 2 of 5. With 100 and
    // not 0 it tests alpha without making a transparent index.
    if (alpha) p->palette[count / 2].a = 100;
    for (int32_t y = 0; y < p->height; ++y)
        for (int32_t x = 0; x < p->width; ++x) p.row(y)[x] = uint8_t((x + 3 * y) % count);
    return p;
}

}  // namespace

TEST(PngWrite, EveryLayoutReadsBackExactlyPlainOrInterlaced) {
    struct Case {
        int layout;
        // The interlace field in the table is only a placeholder. The check puts in the value of
        // the current run.
        Ihdr ihdr;
    };
    // In PNG's numbering, colour type 0 is grey, 2 RGB, 4 grey with alpha and 6 RGBA. Bilevel is
    // grey with a depth of 1.
    const Case cases[] = {
        {VEK_LAYOUT_BILEVEL, {1, 0, 0}}, {VEK_LAYOUT_GREY, {8, 0, 0}}, {VEK_LAYOUT_GREY_ALPHA, {8, 4, 0}},
        {VEK_LAYOUT_RGB, {8, 2, 0}},     {VEK_LAYOUT_RGBA, {8, 6, 0}},
    };
    for (const auto &c : cases) {
        for (int interlace : {0, 1}) {
            SCOPED_TRACE(std::to_string(c.layout) + (interlace ? " interlaced" : ""));
            // 29 bilevel pixels take 4 bytes and leave 3 bits over, and neither side is a multiple
            // of 8, so row padding and cut Adam7 cells are both covered.
            const PictureOwner picture = patternPicture(29, 13, c.layout);
            VekWriteOptions options = writeOptions();
            options.interlace = interlace;
            const Written w = writePng(*picture, options);
            ASSERT_EQ(w.status, 0);
            EXPECT_EQ(ihdrOf(w.bytes), (Ihdr{c.ihdr.depth, c.ihdr.colorType, interlace}));
            PictureOwner back;
            ASSERT_EQ(readPictureBytes(vek::png::codec, w.bytes, back), 0);
            EXPECT_EQ(back->layout, c.layout);
            EXPECT_EQ(samplesOf(*back), samplesOf(*picture));
        }
    }
}

TEST(PngWrite, PalettesTakeTheSmallestDepthAndTrnsOnlyWithAlpha) {
    struct Case {
        int32_t count;
        bool alpha;
        int depth;
    };
    // Counts on either side of each limit: 2 fit in 1 bit, 4 in 2 bits, 16 in 4 bits. PNG has no
    // palette depth of 3, so 5 entries go straight to 4 bits, and 17 go to 8.
    const Case cases[] = {{2, false, 1}, {3, true, 2}, {4, false, 2}, {5, true, 4}, {16, false, 4}, {17, true, 8}, {256, false, 8}};
    for (const auto &c : cases) {
        for (int interlace : {0, 1}) {
            SCOPED_TRACE(std::to_string(c.count) + (c.alpha ? " with alpha" : "") + (interlace ? " interlaced" : ""));
            const PictureOwner picture = indexedPicture(c.count, c.alpha);
            VekWriteOptions options = writeOptions();
            options.interlace = interlace;
            const Written w = writePng(*picture, options);
            ASSERT_EQ(w.status, 0);
            EXPECT_EQ(ihdrOf(w.bytes), (Ihdr{c.depth, 3, interlace}));
            EXPECT_EQ(hasChunk(w.bytes, "tRNS"), c.alpha);
            PictureOwner back;
            ASSERT_EQ(readPictureBytes(vek::png::codec, w.bytes, back), 0);
            EXPECT_EQ(back->layout, VEK_LAYOUT_INDEXED);
            EXPECT_EQ(back->paletteCount, c.count);
            EXPECT_EQ(samplesOf(*back), samplesOf(*picture));
            // Compares alpha along with the colours. tRNS may end early, and entries it does not
            // reach count as opaque.
            EXPECT_EQ(std::memcmp(back->palette, picture->palette, size_t(c.count) * sizeof(VekColor)), 0);
        }
    }
}

TEST(PngWrite, TheTransparentIndexIsWrittenTransparent) {
    // All entries are opaque here, so only transparentIndex can be the cause of the alpha 0 found
    // in the file.
    PictureOwner picture = indexedPicture(6, false);
    picture->transparentIndex = 4;
    const Written w = writePng(*picture);
    PictureOwner back;
    ASSERT_EQ(readPictureBytes(vek::png::codec, w.bytes, back), 0);
    EXPECT_EQ(back->transparentIndex, 4);
    EXPECT_EQ(back->palette[4].a, 0);
}

TEST(PngWrite, KeepsTheProfileExifResolutionAndCommentUnlessStripped) {
    PictureOwner picture = patternPicture(5, 4, VEK_LAYOUT_RGB);
    // The profile is just 300 equal bytes, which is enough to show that it is carried through
    // unchanged.
    const Bytes icc(300, 0x42), exif = {'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 0};
    ASSERT_EQ(picture.setIcc(icc.data(), icc.size()), 0);
    ASSERT_EQ(picture.setExif(exif.data(), exif.size()), 0);
    picture->xResolution = picture->yResolution = 300;
    picture->resolutionUnit = VEK_UNIT_INCH;
    for (const char *comment : {"plain text", "caf\xC3\xA9 \xE2\x82\xAC"}) {
        SCOPED_TRACE(comment);
        ASSERT_EQ(picture.setComment(comment), 0);
        const Written w = writePng(*picture);
        // Plain ASCII fits in tEXt. The second comment contains a euro sign, which Latin-1 does
        // not have, so it needs iTXt.
        EXPECT_TRUE(hasChunk(w.bytes, std::strchr(comment, '\xC3') ? "iTXt" : "tEXt"));
        PictureOwner back;
        ASSERT_EQ(readPictureBytes(vek::png::codec, w.bytes, back), 0);
        EXPECT_EQ(Bytes(back->icc, back->icc + back->iccSize), icc);
        EXPECT_EQ(Bytes(back->exif, back->exif + back->exifSize), exif);
        EXPECT_STREQ(back->comment, comment);
        // 300 dpi is 11811 pixels a metre: 118.11 a centimetre.
        EXPECT_EQ(back->resolutionUnit, VEK_UNIT_CENTIMETRE);
        EXPECT_DOUBLE_EQ(back->xResolution, 118.11);
    }
    // The same picture, still with all its metadata, is written again. Only the flag can account
    // for the missing chunks.
    VekWriteOptions strip = writeOptions();
    strip.flags = VEK_WRITE_STRIP_METADATA;
    const Written stripped = writePng(*picture, strip);
    for (const char *type : {"iCCP", "eXIf", "pHYs", "tEXt", "iTXt"}) EXPECT_FALSE(hasChunk(stripped.bytes, type)) << type;
}

TEST(PngWrite, TheLevelTradesSizeForTime) {
    const PictureOwner picture = patternPicture(200, 100, VEK_LAYOUT_RGB);
    VekWriteOptions stored = writeOptions(), best = writeOptions(), none = writeOptions();
    stored.level = 0;
    best.level = 9;
    none.compression = VEK_COMPRESSION_NONE;
    const size_t storedSize = writePng(*picture, stored).bytes.size(), bestSize = writePng(*picture, best).bytes.size();
    // The raw pixels are 60000 bytes, and level 0 stores them uncompressed. Filter bytes and chunk
    // headers come on top, so the file must be larger than that.
    EXPECT_GT(storedSize, 200u * 100 * 3);
    EXPECT_LT(bestSize, storedSize / 4);
    // Asking for no compression must give the same size as level 0, although the level itself is
    // left at its default.
    EXPECT_EQ(writePng(*picture, none).bytes.size(), storedSize);
    const size_t defaultSize = writePng(*picture).bytes.size();
    EXPECT_LT(defaultSize, storedSize / 4);
    EXPECT_GE(defaultSize, bestSize);
}

TEST(PngWrite, ImageDataGoesInLargeChunks) {
    PictureOwner noise = patternPicture(400, 300, VEK_LAYOUT_RGB);
    std::mt19937 random(3);
    // Random bytes hardly compress, so the compressed data stay about as long as the 1200 bytes in
    // each of 300 rows. The fixed seed makes every run use the same picture.
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t i = 0; i < 1200; ++i) noise.row(y)[i] = uint8_t(random());
    const Written w = writePng(*noise);
    ASSERT_EQ(w.status, 0);
    std::vector<uint32_t> idat;
    for (size_t at = 8; at + 8 <= w.bytes.size();) {
        const uint32_t length = uint32_t(w.bytes[at] << 24 | w.bytes[at + 1] << 16 | w.bytes[at + 2] << 8 | w.bytes[at + 3]);
        if (std::memcmp(&w.bytes[at + 4], "IDAT", 4) == 0) idat.push_back(length);
        at += 12 + size_t(length);
    }
    // 360 000 bytes of noise: one full chunk of 256 KiB and the rest.
    ASSERT_EQ(idat.size(), 2u);
    EXPECT_EQ(idat[0], 262144u);
    PictureOwner back;
    ASSERT_EQ(readPictureBytes(vek::png::codec, w.bytes, back), 0);
    EXPECT_EQ(samplesOf(*back), samplesOf(*noise));
}

TEST(PngWrite, RefusesWhatItCannotWrite) {
    PictureOwner badIndex = indexedPicture(4, false);
    // Four entries allow the indices 0 to 3. An index of 4 does not fit into the 2 bits such a
    // palette is written with either.
    badIndex.row(3)[5] = 4;
    PictureOwner noPalette = indexedPicture(4, false);
    noPalette->paletteCount = 0;
    const PictureOwner rgb = patternPicture(3, 3, VEK_LAYOUT_RGB);
    // PNG's image data are deflate, so LZW has no place in it, and deflate's levels end at 9.
    VekWriteOptions lzw = writeOptions(), level = writeOptions();
    lzw.compression = VEK_COMPRESSION_LZW;
    level.level = 10;
    struct Case {
        const char *name;
        const VekPicture &picture;
        VekWriteOptions options;
    };
    const Case cases[] = {{"an index beyond the palette", *badIndex, writeOptions()},
                          {"an empty palette", *noPalette, writeOptions()},
                          {"LZW", *rgb, lzw},
                          {"level 10", *rgb, level}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LeakCheck leaks;
        EXPECT_EQ(writePng(c.picture, c.options).status, IMAGE_ERR_BAD_ARG);
    }
    TempDir dir;
    // The directory "none" does not exist. The picture and options are valid, so the error must be
    // about opening the file and not about the arguments.
    EXPECT_EQ(writePictureFile(vek::png::codec, IMAGEFILE_PNG, *rgb, dir.path("none/a.png")), IMAGE_ERR_CANNOT_OPEN);
}

TEST(PngWrite, StopsAtTheScanlineAskedAndReportsAFullDisk) {
    TempDir dir;
    const PictureOwner rgb = patternPicture(400, 300, VEK_LAYOUT_RGB);
    for (int interlace : {0, 1}) {
        // Polls count from 0, so stopping at 19 means 20 calls.
        StopAt stop{19};
        VekWriteOptions options = writeOptions();
        options.interlace = interlace;
        LeakCheck leaks;
        EXPECT_EQ(writePictureFile(vek::png::codec, IMAGEFILE_PNG, *rgb, dir.path("s.png"), options, stop.poll()),
                  IMAGE_ERR_ABORTED);
        EXPECT_EQ(stop.calls, 20);
        // Adam7's passes of 300 rows: 38, 38, 37, 75, 75, 150 and 150 scanlines.
        EXPECT_EQ(stop.total, interlace ? 563 : 300);
    }
    // Noise makes the file far larger than 8192 bytes. A smooth picture might compress to less and
    // never meet the limit.
    PictureOwner noise = patternPicture(400, 300, VEK_LAYOUT_RGB);
    std::mt19937 random(5);
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t i = 0; i < 1200; ++i) noise.row(y)[i] = uint8_t(random());
    // Stands for a full disk: writing fails partway through. It is set up after the writes above,
    // so that it cannot disturb them.
    FileSizeLimit limit(8192);
    EXPECT_EQ(writePictureFile(vek::png::codec, IMAGEFILE_PNG, *noise, dir.path("f.png")), IMAGE_ERR_WRITE);
}

TEST(PngWrite, AllocationFailureAtEveryStepReachesLibspng) {
    TempDir dir;
    // The palette with alpha, the comment and the interlacing each add work for the writer, so
    // more places where memory can run out are reached than with a plain picture.
    PictureOwner picture = indexedPicture(5, true);
    ASSERT_EQ(picture.setComment("a comment"), 0);
    VekWriteOptions options = writeOptions();
    options.interlace = 1;
    const int allocations = exhaustAllocations(
        [&] { return writePictureFile(vek::png::codec, IMAGEFILE_PNG, *picture, dir.path("a.png"), options); });
    EXPECT_GE(allocations, 4);
}
