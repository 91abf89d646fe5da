// PNG files read: every colour type and depth, tRNS, Adam7, the chunks kept as metadata, damaged
// and hostile files, stops and allocation failures.
#include <gtest/gtest.h>

#include "codecs/png/png.h"
#include "tests/codecs/png/png_fixture.h"
#include "tests/support/picture_codec.h"

using namespace vek;
using namespace vek::test;
using vek::test::png::makePng;
using vek::test::png::PngFixture;

namespace {

constexpr uint8_t kGrey = SPNG_COLOR_TYPE_GRAYSCALE, kRgb = SPNG_COLOR_TYPE_TRUECOLOR,
                  kIndexed = SPNG_COLOR_TYPE_INDEXED, kGreyAlpha = SPNG_COLOR_TYPE_GRAYSCALE_ALPHA,
                  kRgba = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;

// Tests name just the argument they are about, such as headerOnly, index or stop, and leave the
// others at their defaults.
int readPng(const Bytes &file, PictureOwner &out, PictureReadArgs args = {}) {
    return readPictureBytes(vek::png::codec, file, out, args);
}

// A picture of every colour type and depth, with samples spread over the depth's range.
PngFixture spread(uint8_t colorType, uint8_t depth, uint32_t width, uint32_t height) {
    // Fills the samples by a fixed formula, so two calls with the same arguments give the same
    // picture. Indexed pictures need a depth of 4 or 8: their samples run from 0 to 4, which 2
    // bits cannot hold.
    PngFixture s{width, height, colorType, depth};
    const uint32_t n = width * height * uint32_t(vek::test::png::channelsOf(colorType));
    const uint32_t range = colorType == kIndexed ? 5 : 1u << depth;
    // The product wraps at 32 bits before the shift, which scatters neighbouring samples. At depth
    // 8, sample 0 is 0 and sample 1 is 243.
    for (uint32_t i = 0; i < n; ++i) s.samples.push_back((i * 2654435761u >> 7) % range);
    if (colorType == kIndexed) s.palette = {{1, 2, 3, 255}, {40, 50, 60, 0}, {7, 8, 9, 128}, {250, 0, 5, 255}, {9, 9, 9, 255}};
    return s;
}

struct Kind {
    uint8_t colorType, depth;
};
// Palettes of 1 and 2 bits are not in the list because spread() uses five entries.
// ReadsPalettesWithTheirAlphaAtEveryDepth covers those depths.
constexpr Kind kKinds[] = {{kGrey, 1},      {kGrey, 2},     {kGrey, 4},      {kGrey, 8},  {kGrey, 16},
                           {kRgb, 8},       {kRgb, 16},     {kIndexed, 4},   {kIndexed, 8}, {kGreyAlpha, 8},
                           {kGreyAlpha, 16}, {kRgba, 8},    {kRgba, 16}};

}  // namespace

// Each fixture is a single row small enough to work out by hand, with the exact bytes the reader
// must give. It pins down three rules: low depths are stretched to 0..255, 16-bit samples are
// rounded to 8 bits, and a tRNS key becomes an alpha of 0 or 255.
TEST(PngRead, ReadsEachColourTypeAndDepthInItsLayout) {
    struct Case {
        const char *name;
        PngFixture fixture;
        int layout;
        // Interleaved 8-bit samples as they stand in the picture, with alpha after the colour
        // where the layout has it.
        Bytes samples;
    };
    // 2-bit samples are multiplied by 85 and 4-bit ones by 17, so 7 becomes 119. For 16 bits, v *
    // 255 / 65535 is rounded: 32768 gives 127.502 and so 128, while 32767 gives 127.498 and so
    // 127. The keyed 16-bit row has 1000 and 1001, which both round to 4, yet only 1000 is
    // transparent: the key must be compared before the depth is reduced.
    const Case cases[] = {
        {"grey 1-bit", {3, 1, kGrey, 1, false, {0, 1, 0}}, VEK_LAYOUT_BILEVEL, {0, 255, 0}},
        {"grey 2-bit", {4, 1, kGrey, 2, false, {0, 1, 2, 3}}, VEK_LAYOUT_GREY, {0, 85, 170, 255}},
        {"grey 4-bit", {3, 1, kGrey, 4, false, {0, 7, 15}}, VEK_LAYOUT_GREY, {0, 119, 255}},
        {"grey 8-bit", {2, 1, kGrey, 8, false, {3, 250}}, VEK_LAYOUT_GREY, {3, 250}},
        {"grey 16-bit rounded", {5, 1, kGrey, 16, false, {65535, 32768, 257, 128, 127}}, VEK_LAYOUT_GREY,
         {255, 128, 1, 0, 0}},
        {"grey with a tRNS key", {3, 1, kGrey, 8, false, {7, 8, 7}, {}, {{7, 0, 0}}}, VEK_LAYOUT_GREY_ALPHA,
         {7, 0, 8, 255, 7, 0}},
        {"grey 16-bit keyed at full depth", {2, 1, kGrey, 16, false, {1000, 1001}, {}, {{1000, 0, 0}}},
         VEK_LAYOUT_GREY_ALPHA, {4, 0, 4, 255}},
        {"grey 2-bit keyed", {2, 1, kGrey, 2, false, {3, 1}, {}, {{3, 0, 0}}}, VEK_LAYOUT_GREY_ALPHA, {255, 0, 85, 255}},
        {"RGB", {1, 1, kRgb, 8, false, {1, 2, 3}}, VEK_LAYOUT_RGB, {1, 2, 3}},
        {"RGB 16-bit", {1, 1, kRgb, 16, false, {65535, 0, 32896}}, VEK_LAYOUT_RGB, {255, 0, 128}},
        {"RGB with a tRNS key", {2, 1, kRgb, 8, false, {1, 2, 3, 1, 2, 4}, {}, {{1, 2, 3}}}, VEK_LAYOUT_RGBA,
         {1, 2, 3, 0, 1, 2, 4, 255}},
        {"grey and alpha", {1, 1, kGreyAlpha, 8, false, {9, 99}}, VEK_LAYOUT_GREY_ALPHA, {9, 99}},
        {"grey and alpha 16-bit", {1, 1, kGreyAlpha, 16, false, {65535, 257}}, VEK_LAYOUT_GREY_ALPHA, {255, 1}},
        {"RGBA", {1, 1, kRgba, 8, false, {1, 2, 3, 4}}, VEK_LAYOUT_RGBA, {1, 2, 3, 4}},
        {"RGBA 16-bit", {1, 1, kRgba, 16, false, {0, 65535, 514, 32767}}, VEK_LAYOUT_RGBA, {0, 255, 2, 127}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the picture, so it is destroyed after it and finds the picture's memory
        // already released.
        LeakCheck leaks;
        PictureOwner p;
        ASSERT_EQ(readPng(makePng(c.fixture), p), 0);
        EXPECT_EQ(p->layout, c.layout);
        EXPECT_EQ(samplesOf(*p), c.samples);
        // This reports the depth in the file, 16 for instance, although the samples in memory have
        // 8 bits.
        EXPECT_EQ(p->bitsPerSample, c.fixture.depth);
        EXPECT_EQ(p->compression, VEK_COMPRESSION_DEFLATE);
        EXPECT_EQ(p->count, 1);
    }
}

TEST(PngRead, ReadsPalettesWithTheirAlphaAtEveryDepth) {
    for (uint8_t depth : {1, 2, 4, 8}) {
        SCOPED_TRACE(int(depth));
        // 1 bit can address only 2 entries. 2 bits could address 4, but the palette has 3, so the
        // reader must report the palette's real length and not the largest one the depth allows.
        const uint32_t entries = depth == 1 ? 2 : depth == 2 ? 3 : 5;
        // Seven pixels of 1, 2 or 4 bits do not fill their last byte, so each row ends in padding
        // that must not turn into pixels.
        PngFixture s{7, 2, kIndexed, depth};
        for (uint32_t i = 0; i < 14; ++i) s.samples.push_back(i % entries);
        s.palette = {{10, 20, 30, 255}, {40, 50, 60, 0}, {70, 80, 90, 128}, {1, 1, 1, 255}, {2, 2, 2, 255}};
        s.palette.resize(entries);
        PictureOwner p;
        ASSERT_EQ(readPng(makePng(s), p), 0);
        EXPECT_EQ(p->layout, VEK_LAYOUT_INDEXED);
        EXPECT_EQ(p->paletteCount, int32_t(entries));
        // Entry 1 has alpha 0. Entry 2, with alpha 128, is only partly transparent and does not
        // count as the transparent index.
        EXPECT_EQ(p->transparentIndex, 1);
        // Indices come back one to a byte and unscaled: a 2-bit index 2 stays 2 and does not
        // become 170 as a grey sample would.
        EXPECT_EQ(samplesOf(*p), Bytes(s.samples.begin(), s.samples.end()));
        for (uint32_t i = 0; i < entries; ++i) {
            const VekColor &c = p->palette[i];
            EXPECT_EQ((Bytes{c.r, c.g, c.b, c.a}), (Bytes{s.palette[i][0], s.palette[i][1], s.palette[i][2], s.palette[i][3]}));
        }
    }
}

// The plain file is the reference for the interlaced one with the same samples. A size of 13 x 11
// is no multiple of Adam7's 8 x 8 cell, so the passes have to deal with cells cut off at the right
// and bottom edges.
TEST(PngRead, InterlacedFilesReadAsTheirPlainTwins) {
    for (const Kind &k : kKinds) {
        SCOPED_TRACE(std::to_string(k.colorType) + "/" + std::to_string(k.depth));
        PngFixture s = spread(k.colorType, k.depth, 13, 11);
        PictureOwner plain, interlaced;
        ASSERT_EQ(readPng(makePng(s), plain), 0);
        s.interlace = true;
        ASSERT_EQ(readPng(makePng(s), interlaced), 0);
        EXPECT_EQ(samplesOf(*interlaced), samplesOf(*plain));
        EXPECT_EQ(interlaced->layout, plain->layout);
    }
}

TEST(PngRead, KeepsTheProfileExifResolutionAndComment) {
    // sizeof counts the closing NUL as well, both when the profile is set and when it is checked.
    // The lambdas capture nothing and can still use these arrays because they are static.
    static const char profile[] = "a stand-in for an ICC profile, compressed in iCCP";
    // A smallest big-endian TIFF block: the byte order mark, 42, the offset 8 and a directory with
    // no entries. That makes 10 bytes, and the literal's own closing NUL is not part of them.
    static char exif[] = "MM\0*\0\0\0\x08\0\0";
    struct Case {
        const char *name;
        // Adds the chunk through libspng while the fixture is being written. check then looks at
        // what the reader made of it.
        std::function<void(spng_ctx *)> chunks;
        std::function<void(const VekPicture &)> check;
    };
    const Case cases[] = {
        {"iCCP",
         [](spng_ctx *ctx) {
             spng_iccp iccp{"test", sizeof profile, const_cast<char *>(profile)};
             spng_set_iccp(ctx, &iccp);
         },
         [](const VekPicture &p) {
             ASSERT_EQ(p.iccSize, sizeof profile);
             EXPECT_EQ(std::memcmp(p.icc, profile, sizeof profile), 0);
         }},
        {"eXIf",
         [](spng_ctx *ctx) {
             spng_exif e{10, exif};
             spng_set_exif(ctx, &e);
         },
         [](const VekPicture &p) {
             ASSERT_EQ(p.exifSize, 10u);
             EXPECT_EQ(std::memcmp(p.exif, exif, 10), 0);
         }},
        {"pHYs in metres",
         [](spng_ctx *ctx) {
             // Unit 1 means pixels per metre. The reader reports centimetres, so 11811 becomes
             // 118.11.
             spng_phys phys{11811, 5906, 1};
             spng_set_phys(ctx, &phys);
         },
         [](const VekPicture &p) {
             EXPECT_EQ(p.resolutionUnit, VEK_UNIT_CENTIMETRE);
             EXPECT_DOUBLE_EQ(p.xResolution, 118.11);
             EXPECT_DOUBLE_EQ(p.yResolution, 59.06);
         }},
        {"pHYs as an aspect",
         [](spng_ctx *ctx) {
             // Unit 0 gives only a ratio of pixel sides, so the numbers must come through
             // undivided and without a unit.
             spng_phys phys{2, 1, 0};
             spng_set_phys(ctx, &phys);
         },
         [](const VekPicture &p) {
             EXPECT_EQ(p.resolutionUnit, VEK_UNIT_NONE);
             EXPECT_EQ(p.xResolution, 2);
             EXPECT_EQ(p.yResolution, 1);
         }},
        {"Latin-1 tEXt Description after another keyword",
         [](spng_ctx *ctx) {
             static spng_text t[2] = {};
             // Another keyword comes first, so a reader that simply took the first text would
             // return "someone".
             std::strcpy(t[0].keyword, "Author");
             std::strcpy(t[1].keyword, "Description");
             t[0].type = t[1].type = SPNG_TEXT;
             t[0].text = const_cast<char *>("someone");
             // tEXt is Latin-1, where E9 is an e with an acute accent. The comment is kept in
             // UTF-8, so that one byte must become C3 A9.
             t[1].text = const_cast<char *>("caf\xE9");
             t[0].length = 7, t[1].length = 4;
             spng_set_text(ctx, t, 2);
         },
         [](const VekPicture &p) { EXPECT_STREQ(p.comment, "caf\xC3\xA9"); }},
        {"iTXt Comment",
         [](spng_ctx *ctx) {
             static spng_text t = {};
             std::strcpy(t.keyword, "Comment");
             t.type = SPNG_ITXT;
             // iTXt is UTF-8 already and must not be converted again. The length counts bytes:
             // three for the euro sign, one for the space and one for the digit.
             t.text = const_cast<char *>("\xE2\x82\xAC 5");
             t.length = 5;
             t.language_tag = const_cast<char *>("");
             t.translated_keyword = const_cast<char *>("");
             spng_set_text(ctx, &t, 1);
         },
         [](const VekPicture &p) { EXPECT_STREQ(p.comment, "\xE2\x82\xAC 5"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PngFixture s{2, 1, kGrey, 8, false, {1, 2}};
        s.chunks = c.chunks;
        // The metadata must also be there when only the header is asked for and no pixels are
        // decoded.
        for (bool headerOnly : {false, true}) {
            PictureOwner p;
            ASSERT_EQ(readPng(makePng(s), p, {.headerOnly = headerOnly}), 0);
            c.check(*p);
        }
    }
}

// PNG allows text after the image data, so the reader has to go on past the last IDAT chunk to
// find it.
TEST(PngRead, ReadsTextAndExifAfterTheImageData) {
    using vek::test::png::chunk;
    const Bytes plain = makePng({2, 1, kGrey, 8, false, {1, 2}});
    const Bytes exif = {'I', 'I', 0x2A, 0, 8, 0, 0, 0, 0, 0};
    // The length 13 is given because the NUL between keyword and text would otherwise end the
    // string after "Comment".
    Bytes file = vek::test::png::withTrailingChunk(plain, chunk("tEXt", bytesOf(std::string("Comment\0after", 13))));
    file = vek::test::png::withTrailingChunk(file, chunk("eXIf", exif));
    PictureOwner p;
    ASSERT_EQ(readPng(file, p), 0);
    EXPECT_STREQ(p->comment, "after");
    ASSERT_EQ(p->exifSize, exif.size());
    EXPECT_EQ(Bytes(p->exif, p->exif + p->exifSize), exif);
    // A file that ends after its image data, without IEND, keeps its pixels.
    PictureOwner cut;
    // The last 12 bytes are the whole IEND chunk: length, type and check value of 4 bytes each,
    // with no data.
    ASSERT_EQ(readPng(Bytes(plain.begin(), plain.end() - 12), cut), 0);
    EXPECT_EQ(samplesOf(*cut), (Bytes{1, 2}));
}

TEST(PngRead, HeaderOnlyGivesTheSizeAndLayoutWithoutPixels) {
    PngFixture s = spread(kRgba, 16, 40, 30);
    PictureOwner p;
    ASSERT_EQ(readPng(makePng(s), p, {.headerOnly = true}), 0);
    EXPECT_EQ(p->width, 40);
    EXPECT_EQ(p->height, 30);
    EXPECT_EQ(p->layout, VEK_LAYOUT_RGBA);
    EXPECT_EQ(p->pixels, nullptr);
    PictureOwner none;
    // Indices count from 0 and a PNG holds one picture, so index 1 is already past the end.
    EXPECT_EQ(readPng(makePng(s), none, {.index = 1}), IMAGE_ERR_NO_FRAME);
}

TEST(PngRead, DamagedFilesGiveAStatusAndNothingElse) {
    // Two files, so that damage reaches both plain RGB rows and the palette, the packed indices
    // and the Adam7 passes.
    const Bytes valid = makePng(spread(kRgb, 8, 31, 17));
    const Bytes interlaced = [] {
        PngFixture s = spread(kIndexed, 4, 31, 17);
        s.interlace = true;
        return makePng(s);
    }();
    // A flipped size may claim more than the memory limit before its checksum is looked at.
    const std::vector<int> statuses = {0, IMAGE_ERR_READ, IMAGE_ERR_CORRUPT, IMAGE_ERR_BAD_FORMAT, IMAGE_ERR_NO_MEMORY};
    for (const Bytes *file : {&valid, &interlaced}) {
        expectDamageHandled(vek::png::codec, *file, statuses, 3000, 27);
        // A file cut inside its image data (before the last chunk's checksum and IEND) never
        // reads as whole.
        for (size_t n = 40; n + 16 < file->size(); n += 7) {
            // n stays below size - 16, the 4 bytes of the last check value and the 12 of IEND.
            // Each cut therefore loses at least one byte of image data.
            PictureOwner p;
            EXPECT_NE(readPng(Bytes(file->begin(), file->begin() + std::ptrdiff_t(n)), p), 0) << n;
        }
    }
}

TEST(PngRead, HostileHeadersCostNoMemoryBeyondTheFile) {
    // IHDR of 60000 x 60000 RGBA over a few bytes of data, and a text chunk claiming 1 GB.
    Bytes huge = makePng(spread(kRgba, 8, 2, 2));
    // The width stands at offset 16, after the 8-byte signature and the chunk's length and type,
    // with the height behind it. EA60 is 60000, and four bytes a pixel would come to 14.4 GB.
    const unsigned char size[8] = {0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60};
    std::memcpy(huge.data() + 16, size, 8);
    // Without a matching check value the header would be refused for its checksum, and the claimed
    // size would never be put to the test.
    vek::test::png::fixHeaderCrc(huge);
    Bytes bigChunk = makePng(spread(kGrey, 8, 2, 2));
    // The length 40000000 in hexadecimal is 1 GiB, but only three bytes of data follow the type.
    const unsigned char chunk[] = {0x40, 0, 0, 0, 'z', 'T', 'X', 't', 'a', 0, 0};
    // Offset 33 is just behind IHDR: 8 bytes of signature and 25 of chunk.
    bigChunk.insert(bigChunk.begin() + 33, chunk, chunk + sizeof chunk);
    struct Case {
        const char *name;
        const Bytes &file;
        int status;
    };
    const Case cases[] = {{"60000 x 60000 over 80 bytes", huge, IMAGE_ERR_CORRUPT},
                          {"a 1 GB chunk in a small file", bigChunk, IMAGE_ERR_NO_MEMORY}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LeakCheck leaks;
        LargestRequest largest;
        PictureOwner p;
        const int status = readPng(c.file, p);
        EXPECT_NE(status, 0);
        EXPECT_FALSE(p);
        // No single request may pass 1 MiB, whatever size the file claims.
        EXPECT_LE(largest.largest, size_t(1) << 20);
    }
}

TEST(PngRead, APictureBeyondTheMemoryLimitIsRefusedBeforeItsPixels) {
    const Bytes file = makePng(spread(kRgb, 8, 300, 200));
    // The picture needs 300 * 200 * 3 = 180000 bytes, well above this limit.
    vekHost_setImageMemoryLimit(100000);
    PictureOwner p;
    const int status = readPng(file, p);
    // The limit would otherwise stay in force after this test, so it goes back to 0 as soon as the
    // read is done.
    vekHost_setImageMemoryLimit(0);
    EXPECT_EQ(status, IMAGE_ERR_NO_MEMORY);
    EXPECT_FALSE(p);
}

TEST(PngRead, AStopAtAnyScanlineEndsTheReadWithNothing) {
    for (bool interlace : {false, true}) {
        SCOPED_TRACE(interlace ? "interlaced" : "plain");
        PngFixture s = spread(kRgb, 16, 9, 10);
        s.interlace = interlace;
        const Bytes file = makePng(s);
        // The first read runs to its end and only counts the polls. That count then sets how many
        // stopping points the loop tries.
        StopAt count;
        PictureOwner whole;
        ASSERT_EQ(readPng(file, whole, {.stop = count.poll()}), 0);
        // Adam7's passes of 9 x 10 pixels have 2, 2, 1, 3, 2, 5 and 5 scanlines.
        EXPECT_EQ(count.calls, interlace ? 20 : 10);
        for (int at = 0; at < count.calls; ++at) {
            SCOPED_TRACE(at);
            StopAt stop{at};
            LeakCheck leaks;
            PictureOwner p;
            EXPECT_EQ(readPng(file, p, {.stop = stop.poll()}), IMAGE_ERR_ABORTED);
            EXPECT_FALSE(p);
            // Stopping at poll 0 means one call, at poll 5 six calls. One more would show that the
            // reader went on after it was told to stop.
            EXPECT_EQ(stop.calls, at + 1);
            // The total announced must be the full count even when the read ends early, so that
            // progress is measured against the right number.
            EXPECT_EQ(stop.total, count.calls);
        }
    }
}

TEST(PngRead, AllocationFailureAtEveryStepReachesLibspng) {
    // A palette, interlacing and a compressed text bring several separate allocations into one
    // file, each of which gets its turn to fail.
    PngFixture s = spread(kIndexed, 4, 20, 9);
    s.interlace = true;
    s.chunks = [](spng_ctx *ctx) {
        static spng_text t = {};
        std::strcpy(t.keyword, "Comment");
        t.type = SPNG_ZTXT;
        t.text = const_cast<char *>("compressed text");
        t.length = 15;
        spng_set_text(ctx, &t, 1);
    };
    const Bytes file = makePng(s);
    const int allocations = exhaustAllocations([&] {
        PictureOwner p;
        const int status = readPng(file, p);
        // A picture exists exactly when the status is 0: a failure may not leave one behind, and a
        // success may not come without one.
        EXPECT_EQ(status != 0, !p);
        return status;
    });
    // The context, its buffers, zlib's state and window, the picture, the scratch and the text.
    EXPECT_GE(allocations, 6);
}

TEST(PngRead, ReadsFromAFileAsFromMemory) {
    const Bytes file = makePng(spread(kGreyAlpha, 16, 21, 5));
    expectFileReadsAsMemory(vek::png::codec, file);
    EXPECT_TRUE(vek::png::looksLikePng(file));
    // Seven bytes are one short of the PNG signature, so the test must answer no even though all
    // seven match.
    EXPECT_FALSE(vek::png::looksLikePng({file.data(), 7}));
}
