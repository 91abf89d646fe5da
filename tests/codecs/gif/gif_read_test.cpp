/*
 * Writes small GIF files byte by byte and checks what the probe, information and map readers make
 * of them: pixels, palette, colour count, statuses, stop polling and host allocations. A test
 * fills a FileLayout, often from validLayout, turns it into bytes with makeFile, and reads the
 * file through readGif into a Read, which owns the result. Output fields start at marker values,
 * so a test can tell what a reader wrote from what it left alone. Many tests run for the plain map
 * and for pack-byte rows, because the two are stored and released differently.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "color/rows.h"
#include "tests/codecs/gif/gif_test_util.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::test::gif;

namespace {

// The pixels are coded with minimum code size 4 for up to 16 colours and 8 above that, so colors
// must not exceed 256. The table takes 3 * colors bytes, 48 by default, and the truncation offsets
// in later tests count on that.
FileLayout validLayout(int width = 13, int height = 7, int colors = 16) {
    FileLayout s;
    s.width = width;
    s.height = height;
    s.globalTable = colorTable(colors);
    s.data = encodePixels(colors <= 16 ? 4 : 8, gradient(width, height, colors)).bytes;
    return s;
}

// Receives one read and frees its image with the format that packed names, so packed has to match
// how the image was read. Palette entries start as 0xAA, size and count as -1. A Read must not
// take a second read, because the first image would be lost without being freed.
struct Read {
    int status = 0;
    void *image = nullptr;
    ImageSize size{-1, -1};
    int count = -1;
    unsigned char red[256], green[256], blue[256];
    Read() {
        std::memset(red, 0xAA, 256);
        std::memset(green, 0xAA, 256);
        std::memset(blue, 0xAA, 256);
    }
    ~Read() {
        if (image) vekImage_freeImage(image, &size, packed ? IMAGEFORMAT_PACKBYTE : IMAGEFORMAT_BYTEMAP);
    }
    // The pixels of a plain or packed result.
    Bytes pixels() const {
        Bytes out(size_t(size.x) * size_t(size.y));
        if (!packed) {
            std::memcpy(out.data(), image, out.size());
        } else {
            // Rows the data never completed are null pointers here, and the early-end test expects
            // them to come out as zeros.
            auto **rows = static_cast<unsigned char **>(image);
            for (int y = 0; y < size.y; ++y) vek::packByteDecode(out.data() + size_t(y) * size.x, size_t(size.x), rows[y]);
        }
        return out;
    }
    bool packed = false;
};

void readGif(Read &r, const std::string &path, bool packed = false, int stop = 0) {
    r.packed = packed;
    r.image = reinterpret_cast<void *>(uintptr_t(0x1234));  // must be cleared on failure
    r.status = callMap(vek::gif::readMap, &r.image, &r.size, r.red, r.green, r.blue, &r.count, path.c_str(), IMAGEFILE_GIF, packed, stop);
}

Bytes asBytes(const std::vector<int> &v) { return Bytes(v.begin(), v.end()); }

// The file reads to `expected` as a plain and as a packed map, leaking nothing.
void expectPixels(const std::string &path, const Bytes &expected) {
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "plain");
        // Declared before r and so destroyed after it: the image is already freed when the check
        // ends.
        LeakCheck leaks;
        Read r;
        readGif(r, path, packed);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.pixels(), expected);
    }
}

}  // namespace

TEST(GifRead, ReadsPlainAndPackedImagesWithTheirPalette) {
    TempDir dir;
    std::string path = dir.path("a.gif");
    for (int colors : {16, 256}) {
        SCOPED_TRACE(colors);
        // The same path is rewritten for each count, so the probe and information checks after the
        // loop see the 256-colour file.
        writeFile(path, makeFile(validLayout(13, 7, colors)));
        for (bool packed : {false, true}) {
            LeakCheck leaks;
            Read r;
            readGif(r, path, packed);
            ASSERT_EQ(r.status, 0);
            EXPECT_EQ(r.size.x, 13);
            EXPECT_EQ(r.size.y, 7);
            EXPECT_EQ(r.count, colors);
            EXPECT_EQ(r.pixels(), asBytes(gradient(13, 7, colors)));
            Bytes table = colorTable(colors);
            for (int i = 0; i < colors; ++i) {
                EXPECT_EQ(r.red[i], table[3 * i]);
                EXPECT_EQ(r.green[i], table[3 * i + 1]);
                EXPECT_EQ(r.blue[i], table[3 * i + 2]);
            }
            if (colors < 256) {
                EXPECT_EQ(r.red[colors], 0xAA);  // nothing past the table
            }
        }
    }
    ImageSize size{-1, -1};
    int mode = -1, origin = 42;
    EXPECT_EQ(vek::gif::probe(path.c_str(), IMAGEFILE_GIF), 0);
    EXPECT_EQ(callInfo(vek::gif::readInfo, &size, &mode, &origin, path.c_str(), IMAGEFILE_GIF), 0);
    EXPECT_EQ(size.x, 13);
    EXPECT_EQ(size.y, 7);
    EXPECT_EQ(mode, COLORMODE_256COLOR);
    // The origin is not written for a GIF: the caller's 42 must survive.
    EXPECT_EQ(origin, 42);
    EXPECT_EQ(callInfo(vek::gif::readInfo, nullptr, nullptr, nullptr, path.c_str(), IMAGEFILE_GIF), 0);
}

TEST(GifRead, ColourModeAndCountComeFromTheLastTableDescribed) {
    TempDir dir;
    std::string path = dir.path("t.gif");
    struct Case {
        const char *name;
        int global;  // entries, 0: none
        int screenCode;
        int local;
        int count;
        int mode;
    };
    // Up to 16 entries give the 16-colour mode, more give the 256-colour mode. A local table wins,
    // so 256 global and 8 local entries count as 8. Without tables the count comes from the
    // screen's size code: code 4 means 2 << 4 = 32 colours, though no palette is delivered.
    const Case cases[] = {
        {"16 global", 16, -1, 0, 16, COLORMODE_16COLOR},
        {"32 global", 32, -1, 0, 32, COLORMODE_256COLOR},
        {"2 global", 2, -1, 0, 2, COLORMODE_16COLOR},
        {"local replaces global", 256, -1, 8, 8, COLORMODE_16COLOR},
        {"no table: screen size code", 0, 4, 0, 32, COLORMODE_256COLOR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FileLayout s;
        s.width = 3;
        s.height = 2;
        s.globalTable = colorTable(c.global);
        s.screenSizeCode = c.screenCode;
        if (c.local) {
            s.localTable = colorTable(c.local);
            // colorTable gives entry i the same colour at every size, so an unaltered local table
            // would look like the start of the global one. Flipping bits tells them apart: red of
            // entry 1 becomes 0x01 ^ 0x55 = 0x54.
            for (auto &b : s.localTable) b = uint8_t(b ^ 0x55);
        }
        s.data = encodePixels(8, {0, 1, 1, 0, 1, 1}).bytes;
        writeFile(path, makeFile(s));
        int mode = 0;
        EXPECT_EQ(callInfo(vek::gif::readInfo, nullptr, &mode, nullptr, path.c_str(), IMAGEFILE_GIF), 0);
        EXPECT_EQ(mode, c.mode);
        LeakCheck leaks;
        Read r;
        readGif(r, path);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.count, c.count);
        if (c.local) {
            EXPECT_EQ(r.red[1], s.localTable[3]);
            EXPECT_EQ(r.red[c.local], s.globalTable[3 * size_t(c.local)]);  // global entries past the local table stay
        } else if (!c.global) {
            EXPECT_EQ(r.red[0], 0xAA);  // untouched
        }
    }
}

TEST(GifRead, RefusesOtherFilesWithTheStatusOfEachReader) {
    TempDir dir;
    std::string path = dir.path("x.gif");
    FileLayout gif89 = validLayout();
    gif89.signature = "GIF89a";
    FileLayout comment = validLayout();
    comment.between = {0x21, 0xFE, 0x03, 'a', 'b', 'c', 0x00};
    FileLayout control = validLayout();
    control.between = {0x21, 0xF9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00};
    Bytes valid = makeFile(validLayout());
    struct Case {
        const char *name;
        Bytes file;
    };
    // The 1989 revision and extension blocks before the image read.
    for (const FileLayout &readable : {gif89, comment, control}) {
        writeFile(path, makeFile(readable));
        EXPECT_EQ(vek::gif::probe(path.c_str(), IMAGEFILE_GIF), 0);
        Read r;
        readGif(r, path);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.pixels(), asBytes(gradient(13, 7, 16)));
    }
    // The file holds 13 bytes of signature and screen descriptor, 48 of colour table, then a
    // 10-byte image descriptor. Keeping 10, 40 and 66 bytes cuts inside each of them in turn.
    const Case cases[] = {
        {"short header", Bytes(valid.begin(), valid.begin() + 10)},
        {"short colour table", Bytes(valid.begin(), valid.begin() + 40)},
        {"short image descriptor", Bytes(valid.begin(), valid.begin() + 13 + 48 + 5)},
        {"empty", {}},
        {"not a GIF", Bytes{'P', '6', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.file);
        // For the same damaged file the probe and the information reader say bad format, while the
        // map reader gives the general IMAGE_ERROR. A change to the header parsing must keep both
        // answers.
        EXPECT_EQ(vek::gif::probe(path.c_str(), IMAGEFILE_GIF), IMAGE_ERR_BAD_FORMAT);
        EXPECT_EQ(callInfo(vek::gif::readInfo, nullptr, nullptr, nullptr, path.c_str(), IMAGEFILE_GIF), IMAGE_ERR_BAD_FORMAT);
        LeakCheck leaks;
        Read r;
        readGif(r, path);
        EXPECT_EQ(r.status, IMAGE_ERROR);
        EXPECT_EQ(r.image, nullptr);
    }
    std::string missing = dir.path("missing.gif");
    EXPECT_EQ(vek::gif::probe(missing.c_str(), IMAGEFILE_GIF), IMAGE_ERR_CANNOT_OPEN);
    EXPECT_EQ(callInfo(vek::gif::readInfo, nullptr, nullptr, nullptr, missing.c_str(), IMAGEFILE_GIF), IMAGE_ERR_CANNOT_OPEN);
    Read r;
    readGif(r, missing);
    EXPECT_EQ(r.status, IMAGE_ERR_CANNOT_OPEN);
    EXPECT_EQ(r.image, nullptr);
}

TEST(GifRead, InterlacedImagesAreAcceptedAndReadIntoTheirRows) {
    TempDir dir;
    std::string path = dir.path("i.gif");
    FileLayout s = validLayout();
    s.interlaced = true;
    writeFile(path, makeFile(s));
    EXPECT_EQ(vek::gif::probe(path.c_str(), IMAGEFILE_GIF), 0);
    EXPECT_EQ(callInfo(vek::gif::readInfo, nullptr, nullptr, nullptr, path.c_str(), IMAGEFILE_GIF), 0);
    // The 7 stored rows are image rows 0, 4, 2, 6, 1, 3, 5.
    const Bytes stored = asBytes(gradient(13, 7, 16));
    Bytes expected(stored.size());
    const int order[] = {0, 4, 2, 6, 1, 3, 5};
    for (int k = 0; k < 7; ++k) std::memcpy(&expected[size_t(order[k]) * 13], &stored[size_t(k) * 13], 13);
    expectPixels(path, expected);
}

TEST(GifRead, BadDataEndsTheReadAndReleasesTheImage) {
    TempDir dir;
    std::string path = dir.path("d.gif");
    struct Case {
        const char *name;
        Bytes data;
        int status;
    };
    // With code size 4, 16 clears, 17 ends and 18 is the first free table code, all 5 bits wide.
    // After a clear and pixel 1 no code 30 can exist yet, and right after a clear even 18 is
    // undefined. Code sizes 1 and 12 are refused with -3.
    const Case cases[] = {
        {"code above the free code", packCodes(4, {{16, 5}, {1, 5}, {30, 5}, {17, 5}}), IMAGE_ERR_CORRUPT},
        {"table code after clear", packCodes(4, {{16, 5}, {18, 5}, {17, 5}}), IMAGE_ERR_CORRUPT},
        {"code size 1", Bytes{1, 1, 0x04, 0}, -3},
        {"code size 12", Bytes{12, 1, 0x04, 0}, -3},
        {"data cut", Bytes{4, 10, 0x10}, IMAGE_ERR_READ},
        {"no data", Bytes{}, IMAGE_ERR_READ},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FileLayout s = validLayout(5, 4);
        s.data = c.data;
        Bytes file = makeFile(s);
        // The trailer would otherwise supply one more byte: 0x3B would count as sub-block data in
        // the cut case and as the code size where there is no data, and the failure could be a
        // different one.
        if (c.status == IMAGE_ERR_READ) file.pop_back();  // no trailer either
        writeFile(path, file);
        for (bool packed : {false, true}) {
            LeakCheck leaks;
            Read r;
            readGif(r, path, packed);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.image, nullptr);
        }
    }
}

// Data that browsers and giflib read: clear codes anywhere, no end code or more pixels than the
// image once every pixel is there, minimum code sizes up to 11.
TEST(GifRead, ReadsTheDataBrowsersShow) {
    TempDir dir;
    const std::string path = dir.path("b.gif");
    const std::vector<int> pixels = gradient(5, 4, 16);
    auto withClears = [&](int m) {
        std::vector<Code> codes = referenceCodes(m, pixels);
        codes.insert(codes.begin(), codes.front());
        return codes;
    };
    // A clear before each pixel empties the table each time, so the codes stay 5 bits wide. This
    // stream has no end code either; the picture is complete with the 20th pixel.
    std::vector<Code> clearEach;
    for (int p : pixels) {
        clearEach.push_back({16, 5});
        clearEach.push_back({p, 5});
    }
    std::vector<Code> noEnd = referenceCodes(4, pixels);
    noEnd.pop_back();
    std::vector<int> extra = pixels;
    extra.insert(extra.end(), {3, 3, 3, 7, 1});
    std::vector<Code> garbage = referenceCodes(4, pixels);
    garbage.pop_back();
    // These codes stand where the end code was. The picture is complete by then, so whatever they
    // decode to must not turn the read into an error.
    garbage.insert(garbage.end(), {{31, 5}, {16, 5}, {18, 5}});
    struct Case {
        const char *name;
        Bytes data;
    };
    const Case cases[] = {
        {"two clears first", packCodes(4, withClears(4))},
        {"a clear before every pixel", packCodes(4, clearEach)},
        {"no end code", packCodes(4, noEnd)},
        {"extra pixels", encodePixels(4, extra).bytes},
        {"undefined codes after the last pixel", packCodes(4, garbage)},
        {"code size 10", packCodes(10, referenceCodes(10, pixels))},
        {"code size 11", packCodes(11, withClears(11))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (bool interlaced : {false, true}) {
            FileLayout s = validLayout(5, 4);
            s.data = c.data;
            s.interlaced = interlaced;
            writeFile(path, makeFile(s));
            Bytes expected = asBytes(pixels);
            if (interlaced)  // stored rows 0, 1, 2, 3 are image rows 0, 2, 1, 3
                for (int x = 0; x < 5; ++x) std::swap(expected[size_t(5 + x)], expected[size_t(10 + x)]);
            expectPixels(path, expected);
        }
    }
}

// Code sizes above 8 can name indices above 255: like giflib and browsers, the low 8 bits.
TEST(GifRead, IndicesAbove255KeepTheirLow8Bits) {
    TempDir dir;
    const std::string path = dir.path("w.gif");
    FileLayout s = validLayout(3, 1, 256);
    // Code size 9 makes 512 the clear and 513 the end code, in 10-bit codes. Index 300 becomes 300
    // - 256 = 44, 4 stays, and 511 becomes 255.
    s.data = packCodes(9, {{512, 10}, {300, 10}, {4, 10}, {511, 10}, {513, 10}});
    writeFile(path, makeFile(s));
    expectPixels(path, Bytes{44, 4, 255});
}

TEST(GifRead, AnEarlyEndCodeLeavesTheRestZeroOrAbsent) {
    TempDir dir;
    std::string path = dir.path("e.gif");
    FileLayout s = validLayout(4, 3);
    std::vector<int> fewer{1, 2, 3, 4, 5, 6, 7};  // one row and three pixels of the second
    s.data = encodePixels(4, fewer).bytes;
    writeFile(path, makeFile(s));
    Read plain;
    readGif(plain, path);
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(plain.pixels(), (Bytes{1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0}));
    Read packed;
    readGif(packed, path, true);
    ASSERT_EQ(packed.status, 0);
    auto **rows = static_cast<unsigned char **>(packed.image);
    EXPECT_NE(rows[0], nullptr);
    // A packed row is stored only once it is complete, so the three pixels of the second row are
    // dropped and its pointer stays null, like that of the untouched third. The plain map above
    // keeps them.
    EXPECT_EQ(rows[1], nullptr);
    EXPECT_EQ(rows[2], nullptr);
    EXPECT_EQ(packed.pixels(), (Bytes{1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(GifRead, TheLargestSizeIsCountedWithoutOverflow) {
    // 65535 x 65535 pixels do not fit a 32-bit signed count; two rows of data, then the end code.
    TempDir dir;
    std::string path = dir.path("big.gif");
    FileLayout s;
    // 65535 * 65535 = 4294836225, above the signed 32-bit limit of 2147483647 but still below
    // 2^32.
    s.width = s.height = 65535;
    s.globalTable = colorTable(16);
    std::vector<int> twoRows(2 * 65535);
    // Runs of 1000 equal indices keep the stream short. The second row starts at i = 65535, inside
    // run 65, so it begins with index 65 % 16 = 1 and differs from the first row.
    for (size_t i = 0; i < twoRows.size(); ++i) twoRows[i] = int(i / 1000 % 16);
    s.data = encodePixels(4, twoRows).bytes;
    // Enough sub-blocks after the end code that the data could hold the whole picture (at most
    // 4096 pixels per 5-bit code): the reader takes the picture's memory only for such data.
    s.data.pop_back();  // the terminator
    // 2700 blocks of 254 bytes are 685800 bytes, or 1097280 codes of 5 bits; at 4096 pixels each
    // that is 4494458880, a little above the 4294836225 needed.
    for (int block = 0; block < 2700; ++block) {
        s.data.push_back(254);
        s.data.insert(s.data.end(), 254, 0);
    }
    s.data.push_back(0);
    writeFile(path, makeFile(s));
    LeakCheck leaks;
    Read r;
    // Only the packed form is read: with two rows of data it needs two row blocks and the pointer
    // array, where a plain map would take about 4 GB.
    readGif(r, path, true);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.size.x, 65535);
    EXPECT_EQ(r.size.y, 65535);
    auto **rows = static_cast<unsigned char **>(r.image);
    ASSERT_NE(rows[1], nullptr);
    EXPECT_EQ(rows[2], nullptr);
    EXPECT_EQ(rows[65534], nullptr);
    Bytes second(65535);
    vek::packByteDecode(second.data(), second.size(), rows[1]);
    EXPECT_EQ(second, asBytes(std::vector<int>(twoRows.begin() + 65535, twoRows.end())));
}

// Stops at every row are the kit's; here, the polling itself.
TEST(GifRead, PollsPlainlyOnceAfterEachRow) {
    TempDir dir;
    std::string path = dir.path("s.gif");
    writeFile(path, makeFile(validLayout(6, 5)));
    for (bool packed : {false, true}) {
        StopFunction never;
        Read r;
        readGif(r, path, packed, never.id());
        EXPECT_EQ(r.status, 0);
        ASSERT_EQ(never.calls(), 5);
        for (const auto &args : never.args()) EXPECT_EQ(args, (std::vector<int>{0, 0}));  // plain polling
    }
}

namespace {

// Counts the host allocations made while it lives.
class AllocationCounter : public ForwardingMemory {
public:
    int count = 0;
    void *malloc(size_t n) override { return ++count, base().malloc(n); }
    void *calloc(size_t c, size_t n) override { return ++count, base().calloc(c, n); }
    void *taggedMalloc(size_t n, uint32_t t) override { return ++count, base().taggedMalloc(n, t); }
    void *taggedCalloc(size_t c, size_t n, uint32_t t) override { return ++count, base().taggedCalloc(c, n, t); }
};

}  // namespace

// Allocation failure at every step is the kit's; here, that a packed read takes a block for each
// row besides the row array and the coder's scratch, so that every one of them is failed in turn.
TEST(GifRead, PackedReadsAllocateEveryRowAndTheirScratch) {
    TempDir dir;
    std::string path = dir.path("m.gif");
    writeFile(path, makeFile(validLayout(40, 30)));
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed);
        int count = 0;
        {
            // Declared before r, so the image is also released while the counter is still alive.
            // The count is copied out because the counter ends with this block.
            AllocationCounter counter;
            Read r;
            readGif(r, path, packed);
            ASSERT_EQ(r.status, 0);
            count = counter.count;
        }
        // 30 rows and the row array make 31 blocks, and at least two more are expected for
        // scratch. The bound is a minimum, so extra allocations do not fail the test.
        EXPECT_GE(count, packed ? 33 : 1);
    }
}

// Data larger than any block the host lends (noise codes larger than its picture) are decoded
// from the stream as they come: the map reads as it does with room for the data.
TEST(GifRead, DataLargerThanTheHostsLargestBlockAreReadFromTheStream) {
    std::vector<int> noise;
    uint32_t state = 7;
    // The unsigned state wraps around and its top 8 bits give the index, so the sequence is the
    // same in every run.
    for (int i = 0; i < 256 * 256; ++i) noise.push_back(int((state = state * 1664525u + 1013904223u) >> 24));
    FileLayout layout;
    layout.width = layout.height = 256;
    layout.globalTable = colorTable(256);
    layout.data = encodePixels(8, noise).bytes;
    ASSERT_GT(layout.data.size(), size_t(70000));
    TempDir dir;
    const std::string path = dir.path("noise.gif");
    writeFile(path, makeFile(layout));
    const ReadBack roomy = readBack(path);
    ASSERT_EQ(roomy.status, 0);
    // The limit holds the 256 * 256 = 65536 bytes of the map, while the data were checked above to
    // exceed it.
    vekHost_setImageMemoryLimit(70000);  // the map and the decoder's table, not the data
    const ReadBack limited = readBack(path);
    // Reset before the assertion: a failed ASSERT returns from the test, and the limit would stay
    // in force for the tests after it.
    vekHost_setImageMemoryLimit(0);
    ASSERT_EQ(limited.status, 0);
    EXPECT_EQ(limited.pixels, roomy.pixels);
    EXPECT_EQ(toInts(limited.pixels), noise);
}
