// Small damaged files that claim huge pictures: every read entry point answers with a status in
// well under a second, asks the host for no block beyond a few megabytes, and hands nothing over.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>

#include <tiffio.h>

#include "core/bytes.h"
#include "tests/support/test_support.h"

using namespace vek;
using namespace vek::test;

namespace {

// The largest block asked of the host, with libtiff's messages kept.
struct Watched : LargestRequest {
    MessageRecorder messages;
};

constexpr size_t kFewMegabytes = size_t(4) << 20;

// Runs one read entry point and checks it answers within a second.
template <class Call>
void withinASecond(const char *what, Call &&call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << what;
}

// Every read entry point on one file; each must fail quickly, small and empty-handed.
void expectRefusedEverywhere(const std::string &path, int type, size_t largest = kFewMegabytes) {
    LeakCheck leaks;
    Watched memory;
    ImageSize size{};
    withinASecond("true colour", [&] {
        unsigned char *rgb = nullptr;
        EXPECT_NE(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), type, nullptr, 0), 0);
        EXPECT_EQ(rgb, nullptr);
    });
    withinASecond("true colour at a requested size", [&] {
        unsigned char *rgb = nullptr;
        const ImageSize requested{10, 10};
        EXPECT_NE(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), type, &requested, 0), 0);
        EXPECT_EQ(rgb, nullptr);
    });
    unsigned char r[256], g[256], b[256];
    for (int packed : {0, 1})
        withinASecond("map", [&] {
            void *map = nullptr;
            int count = 0;
            const int status = vekImage_extReadFileToMap(&map, &size, r, g, b, &count, path.c_str(), type, packed, 0);
            EXPECT_NE(status, 0) << "packed " << packed;
            EXPECT_EQ(map, nullptr);
        });
    for (int rle : {0, 1})
        withinASecond("bitmap", [&] {
            void *bits = nullptr;
            vekImage_readFileToBitMap(&bits, &size, path.c_str(), type, rle, 0);
            EXPECT_EQ(bits, nullptr) << "rle " << rle;
        });
    withinASecond("row file", [&] {
        int status = 0;
        ImageFile *file = imageRUX_openFile(&status, nullptr, path.c_str());
        if (!file) return;
        // The rows are the caller's: as wide as the file says (outside the host's accounting).
        ImageSize fileSize{};
        imageRUX_getImageSize(&fileSize, file);
        Bytes row(3 * size_t(std::max(fileSize.x, 1)));
        int failed = 0;
        for (int i = 0; i < 1000 && !failed; ++i)
            failed = imageRUX_getRow(file, row.data(), row.data() + fileSize.x, row.data() + 2 * size_t(fileSize.x));
        EXPECT_NE(failed, 0) << "the rows go on past the data";
        imageRUX_closeFile(file);
    });
    EXPECT_LE(memory.largest, largest);
    EXPECT_LE(memory.messages.messages.size(), 40u);
}

// A little-endian classic TIFF: the header, `data` at offset 8, then one directory of the given
// (tag, type, count, value) entries, sorted.
struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};
Bytes tiffFile(const Bytes &data, std::vector<Entry> entries) {
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.tag < b.tag; });
    ByteWriter w;
    w.bytes("II", 2).le16(42).le32(uint32_t(8 + data.size()));
    w.bytes(data.data(), data.size());
    w.le16(uint32_t(entries.size()));
    for (const Entry &e : entries) {
        w.le16(e.tag).le16(e.type).le32(e.count);
        if (e.type == 3 && e.count == 1) w.le16(e.value).le16(0);
        else w.le32(e.value);
    }
    w.le32(0);
    return w.data();
}

Bytes hugeTiff(uint16_t compression, uint16_t samples, uint16_t bits, uint16_t photometric, uint32_t dataBytes) {
    Bytes data(dataBytes, 0x5A);
    return tiffFile(data, {{256, 4, 1, 65535},
                           {257, 4, 1, 65535},
                           {258, 3, 1, bits},
                           {259, 3, 1, compression},
                           {262, 3, 1, photometric},
                           {273, 4, 1, 8},
                           {277, 3, 1, samples},
                           {278, 4, 1, 65535},
                           {279, 4, 1, dataBytes}});
}

}  // namespace

TEST(HostileInput, AGifDescriptorClaimingAHugePictureOverNoData) {
    TempDir dir;
    ByteWriter w;
    w.bytes("GIF87a", 6).le16(65535).le16(65535).u8(0x80).u8(0).u8(0).fill(0, 6);
    w.u8(0x2C).le16(0).le16(0).le16(65535).le16(65535).u8(0);
    w.u8(2).u8(2).u8(0x44).u8(0x01).u8(0).u8(0x3B);  // clear, end: no pixel
    writeFile(dir.path("huge.gif"), w.data());
    expectRefusedEverywhere(dir.path("huge.gif"), IMAGEFILE_GIF);
    expectRefusedEverywhere(dir.path("huge.gif"), -1);

    // Found by fuzzing: a code size the decoder refuses, checked only after the picture was taken.
    ByteWriter bad;
    bad.bytes("GIF87a", 6).le16(13).le16(7).u8(0).u8(0).u8(0);
    bad.u8(0x2C).le16(0).le16(0).le16(0xDBDB).le16(0xDBDB).u8(0).u8(0xDB).fill(0xDB, 40);
    writeFile(dir.path("code.gif"), bad.data());
    expectRefusedEverywhere(dir.path("code.gif"), IMAGEFILE_GIF);
}

TEST(HostileInput, TiffStripsThatCannotHoldTheirPicture) {
    TempDir dir;
    struct Case {
        const char *name;
        Bytes file;
        size_t largest;
    };
    const Case cases[] = {
        {"17-byte Deflate strip", hugeTiff(COMPRESSION_ADOBE_DEFLATE, 3, 8, PHOTOMETRIC_RGB, 17), kFewMegabytes},
        {"17-byte LZW strip", hugeTiff(COMPRESSION_LZW, 1, 8, PHOTOMETRIC_MINISBLACK, 17), kFewMegabytes},
        {"PackBits strip", hugeTiff(COMPRESSION_PACKBITS, 1, 1, PHOTOMETRIC_MINISWHITE, 300), kFewMegabytes},
        {"uncompressed strip", hugeTiff(COMPRESSION_NONE, 1, 8, PHOTOMETRIC_MINISBLACK, 300), kFewMegabytes},
        {"65535 samples", hugeTiff(COMPRESSION_NONE, 65535, 8, PHOTOMETRIC_RGB, 300), kFewMegabytes},
        // Fax codes bound nothing: the 40 bytes decode to 40 rows of 65535 pixels before the
        // decoder says the data ended, and the pictures grow to those rows (8 MB of true colour),
        // no further.
        {"Group 4 strip", hugeTiff(COMPRESSION_CCITTFAX4, 1, 1, PHOTOMETRIC_MINISWHITE, 40), size_t(16) << 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path("huge.tif");
        writeFile(path, c.file);
        expectRefusedEverywhere(path, IMAGEFILE_TIFF_COMPRESSED, c.largest);
    }
}

TEST(HostileInput, ATiffOfTwoBillionFailingRowsEndsAtTheFirstAndSaysLittle) {
    TempDir dir;
    const std::string path = dir.path("rows.tif");
    // 2^31 - 1 one-pixel rows of LZW data that decode to nothing.
    Bytes data(64, 0xFF);
    writeFile(path, tiffFile(data, {{256, 4, 1, 1},
                                    {257, 4, 1, 0x7FFFFFFF},
                                    {258, 3, 1, 8},
                                    {259, 3, 1, COMPRESSION_LZW},
                                    {262, 3, 1, PHOTOMETRIC_MINISBLACK},
                                    {273, 4, 1, 8},
                                    {277, 3, 1, 1},
                                    {278, 4, 1, 0x7FFFFFFF},
                                    {279, 4, 1, 64}}));
    expectRefusedEverywhere(path, IMAGEFILE_TIFF_COMPRESSED);
}

namespace {

// A small JPEG of our own writer, with its frame header's size patched to 65500 x 65500.
Bytes jpegClaiming(const std::string &dir, int width, int height, bool progressive) {
    const std::string small = dir + "/small.jpg";
    const ImageSize size{width, height};
    Bytes rgb(size_t(3) * width * height);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 13);
    EXPECT_EQ(imageRUX_extCreateFileFromRGB(small.c_str(), IMAGEFILE_JPEG, COLORMODE_RGB, &size, rgb.data(), 75, 0), 0);
    Bytes file = readFile(small);
    if (progressive) {
        const std::string prog = dir + "/prog.jpg";
        EXPECT_EQ(run("jpegtran -progressive " + shellQuote(small) + " > " + shellQuote(prog)), 0);
        file = readFile(prog);
    }
    for (size_t i = 0; i + 8 < file.size(); ++i)
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
            putBe16(&file[i + 5], 65500);
            putBe16(&file[i + 7], 65500);
            break;
        }
    return file;
}

}  // namespace

TEST(HostileInput, AJpegHeaderClaimingAHugePictureOverLittleData) {
    VEK_REQUIRE_PEER("jpegtran");
    TempDir dir;
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive);
        const std::string path = dir.path("huge.jpg");
        writeFile(path, jpegClaiming(dir.dir(), 16, 16, progressive));
        expectRefusedEverywhere(path, IMAGEFILE_JPEG);
    }
}

TEST(HostileInput, JpegDataCutAtAMarkerAreCorruptButRestartsRecover) {
    VEK_REQUIRE_PEER("cjpeg");
    TempDir dir;
    const int w = 64, h = 64;
    Bytes ppm;
    {
        const std::string header = "P6\n64 64\n255\n";
        ppm.assign(header.begin(), header.end());
        for (int i = 0; i < w * h * 3; ++i) ppm.push_back(uint8_t((i * 7) ^ (i / 192)));
        writeFile(dir.path("in.ppm"), ppm);
    }
    ASSERT_EQ(run("cjpeg -quality 80 " + shellQuote(dir.path("in.ppm")) + " > " + shellQuote(dir.path("a.jpg"))), 0);
    ASSERT_EQ(run("cjpeg -quality 80 -restart 1 " + shellQuote(dir.path("in.ppm")) + " > " +
                  shellQuote(dir.path("r.jpg"))),
              0);
    auto scanStart = [](const Bytes &f) {
        for (size_t i = 0; i + 3 < f.size(); ++i)
            if (f[i] == 0xFF && f[i + 1] == 0xDA) return i + 2 + size_t(getBe16(&f[i + 2]));
        return f.size();
    };
    // Half the scan data, then the end marker: the rest would decode as grey.
    Bytes cut = readFile(dir.path("a.jpg"));
    const size_t begin = scanStart(cut);
    cut.resize(begin + (cut.size() - begin) / 2);
    cut.push_back(0xFF);
    cut.push_back(0xD9);
    writeFile(dir.path("cut.jpg"), cut);
    unsigned char *rgb = nullptr;
    ImageSize size{};
    {
        LeakCheck leaks;
        EXPECT_EQ(imageRUX_readFileToRGB(&rgb, &size, dir.path("cut.jpg").c_str(), IMAGEFILE_JPEG, nullptr, 0),
                  IMAGE_ERR_CORRUPT);
        EXPECT_EQ(rgb, nullptr);
    }
    // Damage inside one restart interval: the decoder resynchronises at the next marker.
    Bytes restarts = readFile(dir.path("r.jpg"));
    const size_t at = scanStart(restarts) + 40;
    for (size_t i = at; i < at + 6; ++i)
        if (restarts[i] != 0xFF && restarts[i] != 0x00) restarts[i] ^= 0x55;
    writeFile(dir.path("damaged.jpg"), restarts);
    ASSERT_EQ(imageRUX_readFileToRGB(&rgb, &size, dir.path("damaged.jpg").c_str(), IMAGEFILE_JPEG, nullptr, 0), 0);
    EXPECT_EQ(size.x, w);
    ruxSystem_vekFree(rgb);
}

TEST(HostileInput, TheImageMemoryLimitBoundsLibtiffAndLibjpegToo) {
    // A valid 300 x 200 picture needs 180 000 bytes of RGB: below that limit every reader refuses
    // it before it allocates, and a limit above it lets it through.
    TempDir dir;
    const ImageSize size{300, 200};
    Bytes rgb(3 * 300 * 200, 77);
    for (int type : {IMAGEFILE_TIFF_COMPRESSED, IMAGEFILE_JPEG, IMAGEFILE_BMP, IMAGEFILE_GIF}) {
        SCOPED_TRACE(type);
        const std::string path = dir.path("p" + std::to_string(type));
        const int mode = type == IMAGEFILE_GIF ? COLORMODE_256COLOR : COLORMODE_RGB;
        ASSERT_EQ(imageRUX_extCreateFileFromRGB(path.c_str(), type, mode, &size, rgb.data(), 75, 0), 0);
        unsigned char *image = nullptr;
        ImageSize got{};
        vekHost_setImageMemoryLimit(100000);
        EXPECT_EQ(imageRUX_readFileToRGB(&image, &got, path.c_str(), type, nullptr, 0), IMAGE_ERR_NO_MEMORY);
        EXPECT_EQ(image, nullptr);
        vekHost_setImageMemoryLimit(200000);
        EXPECT_EQ(imageRUX_readFileToRGB(&image, &got, path.c_str(), type, nullptr, 0), 0);
        ruxSystem_vekFree(image);
        vekHost_setImageMemoryLimit(0);
    }
}

TEST(HostileInput, ArithmeticCodedJpegDataThatEndAtAMarkerAreCorrupt) {
    VEK_REQUIRE_PEER("cjpeg");
    TempDir dir;
    const int sizes[][2] = {{64, 64}, {17, 33}, {200, 9}, {8, 160}};
    for (const auto &s : sizes) {
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1]);
        std::string header = "P6\n" + std::to_string(s[0]) + " " + std::to_string(s[1]) + "\n255\n";
        Bytes ppm(header.begin(), header.end());
        for (int i = 0; i < s[0] * s[1] * 3; ++i) ppm.push_back(uint8_t((i * 7) ^ (i / 97)));
        writeFile(dir.path("in.ppm"), ppm);
        for (const char *options : {"-arithmetic", "-arithmetic -restart 1", "-arithmetic -progressive"}) {
            SCOPED_TRACE(options);
            ASSERT_EQ(run(std::string("cjpeg ") + options + " " + shellQuote(dir.path("in.ppm")) + " > " +
                          shellQuote(dir.path("a.jpg"))),
                      0);
            unsigned char *rgb = nullptr;
            ImageSize size{};
            ASSERT_EQ(imageRUX_readFileToRGB(&rgb, &size, dir.path("a.jpg").c_str(), IMAGEFILE_JPEG, nullptr, 0), 0);
            EXPECT_EQ(size.x, s[0]);
            EXPECT_EQ(size.y, s[1]);
            ruxSystem_vekFree(rgb);
        }
        // Sequential data cut in half and closed with the end marker.
        ASSERT_EQ(run("cjpeg -arithmetic " + shellQuote(dir.path("in.ppm")) + " > " + shellQuote(dir.path("a.jpg"))), 0);
        Bytes cut = readFile(dir.path("a.jpg"));
        size_t scan = 0;
        for (size_t i = 0; i + 3 < cut.size() && !scan; ++i)
            if (cut[i] == 0xFF && cut[i + 1] == 0xDA) scan = i + 2 + size_t(getBe16(&cut[i + 2]));
        cut.resize(scan + (cut.size() - scan) / 3);
        cut.insert(cut.end(), {0xFF, 0xD9});
        writeFile(dir.path("cut.jpg"), cut);
        // Found by fuzzing: a restart marker in a file without restart intervals, after which the
        // decoder would make zeros for ever.
        Bytes restart = readFile(dir.path("a.jpg"));
        restart.insert(restart.begin() + std::ptrdiff_t(scan + 8), {0xFF, 0xD0});
        restart.resize(scan + 12);
        restart.insert(restart.end(), {0xFF, 0xD9});
        writeFile(dir.path("rst.jpg"), restart);
        if (s[1] >= 64) {  // the last two rows of blocks may be decoded before their data
            unsigned char *image = nullptr;
            ImageSize got{};
            EXPECT_EQ(imageRUX_readFileToRGB(&image, &got, dir.path("rst.jpg").c_str(), IMAGEFILE_JPEG, nullptr, 0),
                      IMAGE_ERR_CORRUPT);
            EXPECT_EQ(image, nullptr);
        }
        if (s[1] >= 64) {  // the last two rows of blocks may be decoded before their data
            unsigned char *rgb = nullptr;
            ImageSize size{};
            EXPECT_EQ(imageRUX_readFileToRGB(&rgb, &size, dir.path("cut.jpg").c_str(), IMAGEFILE_JPEG, nullptr, 0),
                      IMAGE_ERR_CORRUPT);
            EXPECT_EQ(rgb, nullptr);
        }
    }
}

TEST(HostileInput, TargaHeadersClaimingAHugePictureOverLittleData) {
    TempDir dir;
    for (int imageType : {2, 10}) {
        SCOPED_TRACE(imageType);
        ByteWriter w;
        w.u8(0).u8(0).u8(uint32_t(imageType)).fill(0, 9).le16(60000).le16(60000).u8(24).u8(0x20);
        for (int i = 0; i < 100; ++i) w.u8(0xFF).u8(1).u8(2).u8(3);  // run packets of 128 pixels
        const std::string path = dir.path("huge.tga");
        writeFile(path, w.data());
        expectRefusedEverywhere(path, IMAGEFILE_TARGA);
    }
}
