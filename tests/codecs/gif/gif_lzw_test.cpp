#include <gtest/gtest.h>

#include <random>

#include "codecs/gif/gif_blocks.h"
#include "tests/codecs/gif/gif_test_util.h"

using namespace vek::test;
using namespace vek::test::gif;

namespace {

// Pixels with runs and repeats, so that long strings form and the table fills and is reset.
std::vector<int> samplePixels(size_t n, int colors, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<int> out;
    out.reserve(n);
    while (out.size() < n) {
        int value = int(rng() % uint32_t(colors));
        size_t run = 1 + rng() % 6;
        for (size_t i = 0; i < run && out.size() < n; ++i) out.push_back(value);
    }
    return out;
}

// The lengths of the data sub-blocks after the code size byte; false when the framing is broken.
bool subBlocks(const Bytes &b, std::vector<int> &lengths) {
    size_t at = 1;
    while (at < b.size()) {
        int n = b[at];
        if (n == 0) return at + 1 == b.size();
        lengths.push_back(n);
        at += size_t(n) + 1;
    }
    return false;
}

}  // namespace

TEST(GifLzwEncoder, OnePixelMakesThreeNineBitCodesInOneSubBlock) {
    Encoded e = encodePixels(8, {5});
    EXPECT_EQ(e.status, 0);
    // clear 256, pixel 5, end 257: 27 bits in 4 bytes.
    EXPECT_EQ(e.bytes, (Bytes{0x08, 0x04, 0x00, 0x0B, 0x04, 0x04, 0x00}));
}

TEST(GifLzwEncoder, CodesMatchTheStringTableModelByteForByte) {
    struct Case {
        int m;
        int colors;
        size_t pixels;
    };
    const Case cases[] = {{2, 4, 40000}, {4, 16, 60000}, {8, 256, 150000}, {8, 3, 200000}, {9, 512, 50000},
                          {3, 2, 3000},  {8, 256, 1},    {4, 16, 2},       {8, 256, 300}};
    uint32_t seed = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "m=" << c.m << " pixels=" << c.pixels);
        std::vector<int> pixels = samplePixels(c.pixels, c.colors, seed++);
        Encoded e = encodePixels(c.m, pixels);
        ASSERT_EQ(e.status, 0);
        EXPECT_EQ(e.bytes, packCodes(c.m, referenceCodes(c.m, pixels)));
        std::vector<int> lengths;
        ASSERT_TRUE(subBlocks(e.bytes, lengths));
        for (size_t i = 0; i + 1 < lengths.size(); ++i) ASSERT_EQ(lengths[i], 254) << "sub-block " << i;
        Decoded d = decodeBytes(e.bytes);
        EXPECT_EQ(d.status, 0);
        EXPECT_EQ(d.pixels, pixels);
    }
}

// With 9- to 12-bit codes a sub-block can fill while a whole further byte is already complete;
// that byte must start the next sub-block, also at the very end of the data.
TEST(GifLzwEncoder, KeepsEveryByteWhenWideCodesOverfillASubBlock) {
    int inside = 0, atEnd = 0;
    for (uint32_t seed = 100; seed < 400 && (inside == 0 || atEnd == 0); ++seed) {
        std::vector<int> pixels = samplePixels(300 + seed * 13, 256, seed);
        std::vector<Code> codes = referenceCodes(8, pixels);
        // Complete bytes before and after each code; 253 then 255 in one sub-block overfills it.
        long bits = 0;
        bool overfills = false, overfillsAtEnd = false;
        for (size_t i = 0; i < codes.size(); ++i) {
            long before = bits / 8;
            bits += codes[i].second;
            bool last = i + 1 == codes.size();
            long after = last ? (bits + 7) / 8 : bits / 8;
            if (before % 254 == 253 && after > before + 1) (last ? overfillsAtEnd : overfills) = true;
        }
        if (!overfills && !overfillsAtEnd) continue;
        inside += overfills;
        atEnd += overfillsAtEnd;
        Encoded e = encodePixels(8, pixels);
        ASSERT_EQ(e.bytes, packCodes(8, codes));
        std::vector<int> lengths;
        ASSERT_TRUE(subBlocks(e.bytes, lengths));
        for (size_t i = 0; i + 1 < lengths.size(); ++i) ASSERT_EQ(lengths[i], 254);
        EXPECT_EQ(decodeBytes(e.bytes).pixels, pixels);
    }
    EXPECT_GT(inside, 0);
    EXPECT_GT(atEnd, 0);
}

// When the last code fills the current width, a decoder reads the end code one bit wider.
TEST(GifLzwEncoder, WritesTheEndCodeAtTheWidthTheDecoderReadsIt) {
    std::vector<int> pixels{1, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 1};
    std::vector<Code> codes{{4, 3}, {1, 3},  {0, 3},  {0, 3}, {6, 4}, {7, 4}, {8, 4},
                            {1, 4}, {12, 4}, {12, 4}, {7, 4}, {1, 4}, {5, 5}};
    Encoded e = encodePixels(2, pixels);
    EXPECT_EQ(e.bytes, packCodes(2, codes));
    EXPECT_EQ(e.bytes.size(), 10u);  // 49 bits: the end code does not fit the sixth byte
    EXPECT_EQ(decodeBytes(e.bytes).pixels, pixels);
}

TEST(GifLzwEncoder, StatusesOfCodeSizeEmptySourceAndWriteFailure) {
    EXPECT_EQ(encodePixels(0, {1}).status, -3);
    EXPECT_EQ(encodePixels(10, {1}).status, -3);
    EXPECT_EQ(encodePixels(-1, {1}).status, -3);
    Encoded one = encodePixels(1, {1, 0, 1});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.bytes, packCodes(2, referenceCodes(2, {1, 0, 1})));

    // An empty source still gives clear, end and the terminator.
    Encoded empty = encodePixels(8, {});
    EXPECT_EQ(empty.status, -1);
    EXPECT_EQ(empty.bytes, (Bytes{0x08, 0x03, 0x00, 0x03, 0x02, 0x00}));

    // The sink's answer ends the coding at once.
    std::vector<int> pixels = samplePixels(5000, 256, 3);
    for (int failAt : {0, 1, 2, 100, 300}) {
        Encoded e = encodePixels(8, pixels, failAt);
        EXPECT_EQ(e.status, 77);
        EXPECT_EQ(int(e.bytes.size()), failAt);
    }
}

TEST(GifLzwEncoder, MasksIndicesToTheCodeSize) {
    Encoded e = encodePixels(4, {200, 17, 3});
    EXPECT_EQ(e.bytes, packCodes(4, referenceCodes(4, {8, 1, 3})));
}

TEST(GifLzwDecoder, RefusesBadCodeSizesAndStopsWithTheSink) {
    EXPECT_EQ(decodeBytes(Bytes{1, 1, 0x04, 0}).status, -3);
    EXPECT_EQ(decodeBytes(Bytes{12, 1, 0x04, 0}).status, -3);
    EXPECT_EQ(decodeBytes(Bytes{0, 1, 0x04, 0}).status, -3);
    std::vector<int> pixels = samplePixels(1000, 16, 5);
    Bytes coded = encodePixels(4, pixels).bytes;
    Decoded d = decodeBytes(coded, 321);
    EXPECT_EQ(d.status, 9);
    EXPECT_EQ(d.pixels, std::vector<int>(pixels.begin(), pixels.begin() + 321));
}

TEST(GifLzwDecoder, ReadsAStreamWithoutLeadingClearCodeAsIfItHadOne) {
    // Pixels 1 2 1 2 1 2: codes 1 2 6 6 (6 = "1 2"), end.
    Decoded d = decodeBytes(packCodes(2, {{1, 3}, {2, 3}, {6, 3}, {6, 4}, {5, 4}}));
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.pixels, (std::vector<int>{1, 2, 1, 2, 1, 2}));
}

TEST(GifLzwDecoder, DecodesTheStringThatIsBeingDefined) {
    // Pixels 3 3 3 3: clear, 3, 6 (the string "3 3" being defined), 3, end.
    Decoded d = decodeBytes(packCodes(2, {{4, 3}, {3, 3}, {6, 3}, {3, 3}, {5, 4}}));
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.pixels, (std::vector<int>{3, 3, 3, 3}));
}

TEST(GifLzwDecoder, RefusesCodesThatNameNoStringYet) {
    struct Case {
        const char *name;
        std::vector<Code> codes;
    };
    const Case cases[] = {
        {"above the free code", {{4, 3}, {1, 3}, {7, 3}, {5, 3}}},
        {"far above the free code", {{4, 3}, {1, 3}, {2, 3}, {1, 3}, {7, 4}, {15, 4}, {5, 4}}},
        {"table code right after clear", {{4, 3}, {6, 3}, {5, 3}}},
        {"table code right after a later clear", {{4, 3}, {1, 3}, {2, 3}, {4, 3}, {6, 3}, {5, 3}}},
        {"end code plus one right after clear", {{4, 3}, {4, 3}, {6, 3}, {5, 3}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeBytes(packCodes(2, c.codes)).status, IMAGE_ERR_CORRUPT);
    }
}

TEST(GifLzwDecoder, AnEndCodeRightAfterAClearEndsAStreamWithoutPixels) {
    // What the encoder writes when its source ends at once.
    for (const Bytes &coded : {encodePixels(8, {}).bytes, packCodes(2, {{4, 3}, {5, 3}}), packCodes(2, {{5, 3}})}) {
        Decoded d = decodeBytes(coded);
        EXPECT_EQ(d.status, 0);
        EXPECT_TRUE(d.pixels.empty());
    }
    // After a later clear too: the pixels before it stay delivered.
    Decoded d = decodeBytes(packCodes(2, {{4, 3}, {1, 3}, {2, 3}, {4, 3}, {5, 3}}));
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.pixels, (std::vector<int>{1, 2}));
}

TEST(GifLzwDecoder, DataEndingBeforeTheEndCode) {
    std::vector<int> pixels = samplePixels(3000, 256, 11);
    Bytes coded = encodePixels(8, pixels).bytes;
    // The file ends inside the data.
    Decoded cut = decodeBytes(Bytes(coded.begin(), coded.begin() + 200));
    EXPECT_EQ(cut.status, IMAGE_ERR_READ);
    EXPECT_LT(cut.pixels.size(), pixels.size());
    // The terminator comes before the end code.
    Decoded early = decodeBytes(packCodes(2, {{4, 3}, {1, 3}, {2, 3}}));
    EXPECT_EQ(early.status, IMAGE_ERR_CORRUPT);
    ASSERT_GE(early.pixels.size(), 2u);  // the padding bits of the last byte read as further codes
    EXPECT_EQ(std::vector<int>(early.pixels.begin(), early.pixels.begin() + 2), (std::vector<int>{1, 2}));
}

TEST(GifLzwDecoder, StartsFreshAtEveryDecoding) {
    // Leave the first decoding in the middle of a sub-block with 12-bit codes and bits pending.
    std::vector<int> pixels = samplePixels(200000, 256, 21);
    Bytes coded = encodePixels(8, pixels).bytes;
    Decoded first = decodeBytes(coded, 150001);
    ASSERT_EQ(first.status, 9);
    Decoded second = decodeBytes(packCodes(2, {{4, 3}, {1, 3}, {2, 3}, {5, 3}}));
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.pixels, (std::vector<int>{1, 2}));
}

namespace {

struct Bounded {
    int status = 0;
    std::vector<int> pixels;
};

// Decodes with a pixel count through both outputs: pixel by pixel (the prefix chains) and into
// a picture of `count` pixels in rows of `width` (strings copied); the picture's pixels past the
// last one decoded are left out when the first output delivered fewer.
Bounded decodeChain(const Bytes &bytes, uint64_t count) {
    vek::gif::LzwDecoder decoder;
    size_t at = 0;
    Bounded d;
    d.status = decoder.decode([&] { return at < bytes.size() ? int(bytes[at++]) : -1; },
                              [&](int pixel) { return d.pixels.push_back(pixel), 0; }, count);
    return d;
}

// The data read whole first (GatheredData), then decoded into a picture.
int decodeWhole(const Bytes &bytes, Bytes &picture, uint32_t width, int *rows) {
    vek::File file = vek::File::open(vek::Source::memory(bytes.data(), bytes.size()));
    vek::codec::FileReader in(file);
    vek::gif::GatheredData data;
    if (int status = data.read(in, bytes.size())) return status;
    vek::gif::LzwDecoder decoder;
    return decoder.decodeWhole(data.whole(), picture.data(), picture.size(), width, [&](int32_t) { return ++*rows, 0; });
}

// The stream read a sub-block at a time, and the data read whole: the same pixels, rows and status.
Bounded decodeCopy(const Bytes &bytes, uint64_t count, uint32_t width, size_t delivered, int *rows) {
    vek::gif::LzwDecoder decoder;
    size_t at = 0;
    Bytes picture(count, 0), whole(count, 0);
    Bounded d;
    d.status = decoder.decodeInto([&] { return at < bytes.size() ? int(bytes[at++]) : -1; }, picture.data(), count,
                                  width, [&](int32_t) { return ++*rows, 0; });
    int wholeRows = 0;
    EXPECT_EQ(decodeWhole(bytes, whole, width, &wholeRows), d.status);
    EXPECT_EQ(wholeRows, *rows);
    EXPECT_EQ(whole, picture);
    d.pixels.assign(picture.begin(), picture.begin() + std::ptrdiff_t(std::min<size_t>(delivered, count)));
    return d;
}

}  // namespace

// What browsers and giflib read: clear codes anywhere, the data ending (or going on) once the
// last pixel is out, minimum code sizes up to 11.
TEST(GifLzwDecoder, ReadsWhatBrowsersReadOnceThePixelCountIsKnown) {
    struct Case {
        const char *name;
        int m;
        std::vector<Code> codes;
        uint64_t count;
        int status;
        std::vector<int> pixels;
    };
    const Case cases[] = {
        {"two clears first", 2, {{4, 3}, {4, 3}, {1, 3}, {2, 3}, {5, 3}}, 2, 0, {1, 2}},
        {"a clear before every pixel", 2, {{4, 3}, {1, 3}, {4, 3}, {2, 3}, {4, 3}, {3, 3}, {5, 3}}, 3, 0, {1, 2, 3}},
        {"clears in a row inside", 2, {{4, 3}, {1, 3}, {2, 3}, {4, 3}, {4, 3}, {4, 3}, {3, 3}, {5, 3}}, 3, 0, {1, 2, 3}},
        {"no end code", 2, {{4, 3}, {1, 3}, {2, 3}}, 2, 0, {1, 2}},
        {"neither clear nor end code", 2, {{1, 3}, {2, 3}}, 2, 0, {1, 2}},
        {"a string past the last pixel", 2, {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {5, 3}}, 3, 0, {1, 2, 1}},
        {"codes past the last pixel", 2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {1, 3}, {5, 4}}, 2, 0, {1, 2}},
        {"undefined codes past the last pixel", 2, {{4, 3}, {1, 3}, {2, 3}, {7, 3}, {7, 3}}, 1, 0, {1}},
        {"code size 10", 10, {{1024, 11}, {1, 11}, {2, 11}, {1026, 11}, {1025, 11}}, 4, 0, {1, 2, 1, 2}},
        {"code size 11", 11, {{2048, 12}, {1, 12}, {2, 12}, {2050, 12}, {2049, 12}}, 4, 0, {1, 2, 1, 2}},
        {"code size 11 without end code", 11, {{2048, 12}, {3, 12}, {2050, 12}}, 3, 0, {3, 3, 3}},
        // Still refused: what the data cannot give before the last pixel.
        {"undefined code before the last pixel", 2, {{4, 3}, {1, 3}, {7, 3}, {5, 3}}, 5, IMAGE_ERR_CORRUPT, {1}},
        {"table code after a clear", 2, {{4, 3}, {4, 3}, {6, 3}, {5, 3}}, 5, IMAGE_ERR_CORRUPT, {}},
        {"terminator before the last pixel", 2, {{4, 3}, {1, 3}, {2, 3}}, 9, IMAGE_ERR_CORRUPT, {1, 2, 0, 0}},
        {"an early end code", 2, {{4, 3}, {1, 3}, {2, 3}, {5, 3}}, 9, 0, {1, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes coded = packCodes(c.m, c.codes);
        Bounded chain = decodeChain(coded, c.count);
        EXPECT_EQ(chain.status, c.status);
        EXPECT_EQ(chain.pixels, c.pixels);
        for (uint32_t width : {uint32_t(c.count), uint32_t(1)}) {
            int rows = 0;
            Bounded copy = decodeCopy(coded, c.count, width, c.pixels.size(), &rows);
            EXPECT_EQ(copy.status, c.status);
            EXPECT_EQ(copy.pixels, c.pixels);
            EXPECT_EQ(uint64_t(rows), c.pixels.size() / width);
        }
    }
}

// A code cut short by the end of the data is read (completed with 0 bits) only as an end code.
TEST(GifLzwDecoder, ACodeCutShortCountsOnlyAsAnEndCode) {
    Bytes cut = packCodes(2, {{4, 3}, {1, 3}, {2, 3}});  // code 2's last bit in the second byte
    cut.erase(cut.begin() + 3);
    cut[1] = 1;
    EXPECT_EQ(decodeChain(cut, 2).status, IMAGE_ERR_CORRUPT);
    EXPECT_EQ(decodeChain(cut, 2).pixels, (std::vector<int>{1}));
    // Eight 4-bit codes take the width to 5; the end code written with 4 bits ends the sixth byte.
    std::vector<Code> codes{{4, 3}, {1, 3}, {2, 3}, {1, 3}};
    codes.insert(codes.end(), 8, Code{1, 4});
    codes.push_back({5, 4});
    const Bytes shortEnd = packCodes(2, codes);
    ASSERT_EQ(shortEnd.size(), 9u);
    EXPECT_EQ(decodeChain(shortEnd, 20).status, 0);
    EXPECT_EQ(decodeChain(shortEnd, 20).pixels.size(), 11u);
    EXPECT_EQ(decodeBytes(shortEnd).status, 0);
}

TEST(GifLzwDecoder, WithoutACountTheDataMustEndWithTheEndCode) {
    EXPECT_EQ(decodeBytes(packCodes(2, {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {5, 3}})).pixels, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(decodeBytes(packCodes(2, {{4, 3}, {4, 3}, {1, 3}, {5, 3}})).status, 0);
    EXPECT_EQ(decodeBytes(packCodes(2, {{4, 3}, {1, 3}, {2, 3}})).status, IMAGE_ERR_CORRUPT);
}

// The data cut inside a sub-block: the file's end before the last pixel, or after it.
TEST(GifLzwDecoder, AFileEndingAfterTheLastPixelIsComplete) {
    std::vector<int> pixels = samplePixels(5000, 16, 31);
    Bytes coded = encodePixels(4, pixels).bytes;
    const Bytes cut(coded.begin(), coded.end() - 8);  // the last codes and the terminator
    Bounded whole = decodeChain(cut, pixels.size() - 200);
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.pixels, std::vector<int>(pixels.begin(), pixels.end() - 200));
    EXPECT_EQ(decodeChain(cut, pixels.size()).status, IMAGE_ERR_READ);
}

// A stop asked at the last pixel is a stop, not a complete picture.
TEST(GifLzwDecoder, AStopAtTheLastPixelStaysAStop) {
    const Bytes coded = packCodes(2, {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {5, 3}});
    for (size_t count : {size_t(3), size_t(4)}) {
        SCOPED_TRACE(count);
        vek::gif::LzwDecoder decoder;
        size_t at = 0, seen = 0;
        EXPECT_EQ(decoder.decode([&] { return at < coded.size() ? int(coded[at++]) : -1; },
                                 [&](int) { return ++seen == count ? 9 : 0; }, count),
                  9);
        Bytes picture(count);
        at = 0;
        EXPECT_EQ(decoder.decodeInto([&] { return at < coded.size() ? int(coded[at++]) : -1; }, picture.data(), count,
                                     1, [&](int32_t row) { return size_t(row) + 1 == count ? 7 : 0; }),
                  7);
    }
}
