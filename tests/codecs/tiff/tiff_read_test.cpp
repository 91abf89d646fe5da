/*
 * Exercises the TIFF probe, the info reader and the bitmap and colour-map readers against small
 * files built on the spot, either by the fixtures, byte by byte or by ImageMagick. A typical test
 * writes a file into a temporary directory, calls a reader through a call helper, then compares
 * status, size, pixels and colour table with values worked out by hand or taken from a second
 * decoder. Output pointers often start out non-null, so that a null afterwards proves the reader
 * cleared them on failure. A successful read hands memory to the test, and the form asked for
 * decides how it is released: flat images go to ruxSystem_vekFree, row-pointer images to
 * vekImage_freeImage with their size and format.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/tiff/tiff.h"
#include "color/rows.h"
#include "core/codec.h"
#include "tests/codecs/tiff/tiff_fixtures.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::tiff;

namespace {

// A file without any TIFF structure beyond its byte-order mark.
const Bytes kFakeTiff = {'I', 'I', 0, 0, 1, 2, 3, 4};

// Steps by 37 modulo 256, starting 5, 42, 79 and wrapping at i = 7 to 8. As 37 is odd, no value
// repeats within the first 256 bytes, so a misplaced row or column would show.
Bytes rampRows(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 37 + 5);
    return b;
}

}  // namespace

// Each case goes through both the plain function and the codec table's probe entry, which must
// agree. Two bytes are enough for a yes, while a file that cannot be opened gets a status of its
// own, distinct from the one for wrong content.
TEST(TiffProbe, LooksOnlyAtTheByteOrderMark) {
    TempDir dir;
    struct Case {
        const char *name;
        Bytes bytes;
        int status;
    };
    const Case cases[] = {
        {"intel", {'I', 'I', 42, 0}, 0},
        {"motorola", {'M', 'M', 0, 42}, 0},
        {"mark only, version not examined", {'M', 'M'}, 0},
        {"mixed marks", {'I', 'M', 42, 0}, IMAGE_ERROR},
        {"one byte", {'I'}, IMAGE_ERROR},
        {"gif", {'G', 'I', 'F', '8', '9', 'a'}, IMAGE_ERROR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.path("f"), c.bytes);
        EXPECT_EQ(tiff_isTiffFile(dir.path("f").c_str()), c.status);
        EXPECT_EQ(vek::tiff::codec.probe(dir.path("f").c_str(), IMAGEFILE_TIFF_COMPRESSED), c.status);
    }
    EXPECT_EQ(tiff_isTiffFile(dir.path("missing").c_str()), IMAGE_ERR_CANNOT_OPEN);
}

// The probe accepts this file for its "II" mark, but its version field is 0 where TIFF needs 42,
// so libtiff refuses to open it. All four readers have to turn that refusal into the same status,
// and the three that return pixels must also null their output pointer.
TEST(TiffRead, AFileThatOnlyLooksLikeTiffCannotBeOpened) {
    TempDir dir;
    MessageHost messages;
    const std::string path = dir.path("fake.tif");
    writeFile(path, kFakeTiff);
    ASSERT_EQ(tiff_isTiffFile(path.c_str()), 0);
    LeakCheck leaks;
    ImageSize size{};
    int mode = 0, origin = 0, count = 0;
    unsigned char r[256], g[256], b[256];
    // The address of size serves only as a non-null start value. Had the pointer begun as null,
    // the checks after each call could not tell a reader that clears it from one that leaves it
    // alone.
    void *image = &size;
    unsigned char *rgb = r;
    EXPECT_EQ(callInfo(tiff_readFileInfo, &size, &mode, &origin, path.c_str(), IMAGEFILE_TIFF_COMPRESSED), IMAGE_ERR_CANNOT_OPEN);
    EXPECT_EQ(callBitmap(tiff_readFileToBitMap, &image, &size, 0, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, 0), IMAGE_ERR_CANNOT_OPEN);
    EXPECT_EQ(image, nullptr);
    image = &size;
    EXPECT_EQ(callMap(tiff_readFileToMap, &image, &size, r, g, b, &count, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, 0, 0), IMAGE_ERR_CANNOT_OPEN);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(callRgb(tiff_readFileToRGB, &rgb, &size, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, 0), IMAGE_ERR_CANNOT_OPEN);
    EXPECT_EQ(rgb, nullptr);
    // libtiff's complaint reaches the host's message area, without the module name.
    ASSERT_FALSE(messages.messages.empty());
    // The module name is a separate argument to a libtiff error handler, so the handler decides
    // whether it appears in the text. Here the host must see the message alone.
    EXPECT_EQ(messages.messages[0].find("TIFFClientOpen"), std::string::npos);
}

// The libtiff handlers are global to the process, so an earlier user of the library may have
// changed or removed them. The readers must still deliver messages, which means they cannot rely
// on what was set at start-up.
TEST(TiffRead, MessagesReachTheHostWhateverHandlerWasSetBefore) {
    TempDir dir;
    MessageHost messages;
    // A missing file whose name, repeated in libtiff's message, makes it longer than 255 characters.
    const std::string path = dir.path(std::string(240, 'n') + ".tif");
    // A null handler silences libtiff altogether. With both turned off just before the call, a
    // message can reach the host only if the reader puts its own handler in place.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    ImageSize size{};
    EXPECT_EQ(callInfo(tiff_readFileInfo, &size, nullptr, nullptr, path.c_str(), IMAGEFILE_TIFF_COMPRESSED), IMAGE_ERR_CANNOT_OPEN);
    ASSERT_FALSE(messages.messages.empty());
    // The file name alone has 244 characters, and the directory in front of it pushes the message
    // past the limit. The text must be cut to exactly 255 characters, and the next check shows
    // that the beginning is what survives.
    EXPECT_EQ(messages.messages[0].size(), 255u);
    EXPECT_EQ(messages.messages[0].substr(0, 10), path.substr(0, 10));
}

// The two cases fail at different stages. A width of 0x80000000 does not fit a signed int, so even
// the info call refuses it. 0x7FFFFFFF fits, so the info call succeeds, and only the readers that
// need room for the pixels must give up.
TEST(TiffRead, SizesBeyondTheImageRecordOrMemoryAreBadFormat) {
    TempDir dir;
    MessageHost quiet;
    const std::string path = dir.path("huge.tif");
    struct Case {
        const char *name;
        uint32_t width, length;
        int infoStatus;
    };
    const Case cases[] = {
        {"width past 2^31 - 1", 0x80000000u, 2, IMAGE_ERR_BAD_FORMAT},
        {"pixels past any memory", 0x7FFFFFFFu, 0x7FFFFFFFu, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a valid 4 by 2 file keeps everything else in the directory correct, so the
        // sizes alone can be the cause of the refusal.
        makeTiff(path, {.width = 4, .height = 2}, Bytes(8, 1));
        // Rewrite the two size entries in place as LONG values.
        Bytes bytes = readFile(path);
        // Bytes 4 to 7 of a little-endian TIFF header hold the offset of the first directory,
        // lowest byte first.
        const size_t ifd = size_t(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24);
        const size_t entries = size_t(bytes[ifd] | bytes[ifd + 1] << 8);
        for (size_t i = 0; i < entries; ++i) {
            // The directory opens with a 2-byte entry count, followed by 12-byte entries: tag in
            // bytes 0 and 1, type in 2 and 3, value count in 4 to 7, value in 8 to 11.
            unsigned char *e = &bytes[ifd + 2 + 12 * i];
            const int tag = e[0] | e[1] << 8;
            if (tag != TIFFTAG_IMAGEWIDTH && tag != TIFFTAG_IMAGELENGTH) continue;
            const uint32_t v = tag == TIFFTAG_IMAGEWIDTH ? c.width : c.length;
            // The type has to become LONG as well, because a SHORT entry uses only two of the four
            // value bytes and would lose the upper half. The value count stays as it was.
            e[2] = TIFF_LONG, e[3] = 0;
            // Stores the value lowest byte first, so 0x80000000 becomes 0, 0, 0, 0x80.
            for (int k = 0; k < 4; ++k) e[8 + k] = uint8_t(v >> (8 * k));
        }
        writeFile(path, bytes);
        // Declared after the file has been rewritten, so that only the reader calls run within its
        // lifetime.
        LeakCheck leaks;
        ImageSize size{};
        EXPECT_EQ(callInfo(tiff_readFileInfo, &size, nullptr, nullptr, path.c_str(), IMAGEFILE_TIFF_COMPRESSED), c.infoStatus);
        void *image = &size;
        unsigned char r[256], g[256], b[256];
        int count = 0;
        EXPECT_EQ(callMap(tiff_readFileToMap, &image, &size, r, g, b, &count, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, 0, 0), IMAGE_ERR_BAD_FORMAT);
        EXPECT_EQ(image, nullptr);
        unsigned char *rgb = r;
        EXPECT_EQ(callRgb(tiff_readFileToRGB, &rgb, &size, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, 0), IMAGE_ERR_BAD_FORMAT);
        EXPECT_EQ(rgb, nullptr);
    }
}

TEST(TiffRead, ImageMagickGreysAndBitmaps) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    MessageHost quiet;
    const std::string source = dir.path("grey.pgm"), path = dir.path("im.tif");
    // A width of 19 is no multiple of 8, so a packed bitmap row takes 3 bytes and ends in 5
    // padding bits. That tells row-stride mistakes apart from correct output.
    const int w = 19, h = 7;
    std::string header = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Bytes pgm(header.begin(), header.end());
    // 133 pixels stepping by 29, an odd number, modulo 256 are all different, so each one checks a
    // different entry of the colour table.
    for (int i = 0; i < w * h; ++i) pgm.push_back(uint8_t(i * 29 % 256));
    writeFile(source, pgm);

    // Min-is-white: raw sample values come back with the inverted ramp, showing the greys that
    // ImageMagick shows.
    ASSERT_EQ(run("convert " + shellQuote(source) + " -define quantum:polarity=min-is-white -compress LZW " +
                  shellQuote(path)),
              0);
    // Makes sure convert really stored the file as min-is-white. Without this the inverted ramp
    // would go untested while the other comparisons could still pass.
    ASSERT_EQ(TiffTags(path).u16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MINISWHITE);
    // The stored samples are fetched from the file directly, without the reader under test, and
    // serve as the expected indices.
    const Bytes raw = TiffTags(path).scanlines();
    PeerImage peer;
    ASSERT_TRUE(magickDecode(path, peer));
    void *image = nullptr;
    ImageSize size{};
    unsigned char r[256], g[256], b[256];
    int count = 0;
    ASSERT_EQ(callMap(tiff_readFileToMap, &image, &size, r, g, b, &count, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, 0, 0), 0);
    ASSERT_EQ(count, 256);
    const auto *map = static_cast<unsigned char *>(image);
    ASSERT_EQ(Bytes(map, map + w * h), raw);
    // Index and table are checked together: the stored value looked up in the red table must give
    // the red sample that ImageMagick shows. The peer's pixels are interleaved RGB, hence the
    // factor of 3.
    for (int i = 0; i < w * h; ++i) ASSERT_EQ(r[map[i]], peer.rgb[3 * size_t(i)]) << i;
    ruxSystem_vekFree(image);

    // A Group 4 bitmap: the stored bits, set where ImageMagick shows black.
    ASSERT_EQ(run("convert " + shellQuote(source) + " -threshold 50% -monochrome -compress Group4 " + shellQuote(path)),
              0);
    ASSERT_TRUE(magickDecode(path, peer));
    ASSERT_EQ(callBitmap(tiff_readFileToBitMap, &image, &size, 0, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, 0), 0);
    const auto *bits = static_cast<unsigned char *>(image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The leftmost pixel is the highest bit of its byte. For x = 10 this picks byte 1 of
            // the row and the mask 0x80 >> 2 = 0x20.
            const bool set = bits[size_t(y) * ((w + 7) / 8) + size_t(x / 8)] & (0x80 >> (x % 8));
            ASSERT_EQ(peer.rgb[3 * (size_t(y) * w + size_t(x))], set ? 0 : 255) << x << "," << y;
        }
    ruxSystem_vekFree(image);
}

// Shows how sample depth and photometric value map to a colour mode. Palettes of 1, 2 and 4 bits
// all report 16 colours, 8 bits report 256, and a 16-bit palette is refused. Four-sample separated
// files count as RGB. Of the orientations tried, only bottom-left gives an origin other than 0.
TEST(TiffInfo, ColourModeOriginAndSize) {
    TempDir dir;
    MessageHost quiet;
    struct Case {
        const char *name;
        TiffLayout layout;
        int status, mode, origin;
    };
    const Case cases[] = {
        {"1-bit min-is-white", {.width = 9, .height = 2, .bits = 1, .photometric = 0}, 0, COLORMODE_MONOCHROME, 0},
        {"8-bit grey", {.width = 9, .height = 2}, 0, COLORMODE_GREYSCALE, 0},
        {"4-bit grey", {.width = 9, .height = 2, .bits = 4, .photometric = 0}, 0, COLORMODE_GREYSCALE, 0},
        {"4-bit palette", {.width = 9, .height = 2, .bits = 4, .photometric = 3, .colorMap = colorMapOf(4, {}, {}, {})},
         0, COLORMODE_16COLOR, 0},
        {"8-bit palette", {.width = 9, .height = 2, .bits = 8, .photometric = 3, .colorMap = colorMapOf(8, {}, {}, {})},
         0, COLORMODE_256COLOR, 0},
        {"1-bit palette", {.width = 9, .height = 2, .bits = 1, .photometric = 3, .colorMap = colorMapOf(1, {}, {}, {})},
         0, COLORMODE_16COLOR, 0},
        {"2-bit palette", {.width = 9, .height = 2, .bits = 2, .photometric = 3, .colorMap = colorMapOf(2, {}, {}, {})},
         0, COLORMODE_16COLOR, 0},
        {"16-bit palette", {.width = 9, .height = 2, .bits = 16, .photometric = 3, .colorMap = colorMapOf(16, {}, {}, {})},
         IMAGE_ERR_BAD_FORMAT, 0, 0},
        {"rgb", {.width = 9, .height = 2, .samples = 3, .photometric = 2}, 0, COLORMODE_RGB, 0},
        {"separated", {.width = 9, .height = 2, .samples = 4, .photometric = 5}, 0, COLORMODE_RGB, 0},
        {"bottom-left", {.width = 9, .height = 2, .orientation = 4}, 0, COLORMODE_GREYSCALE, 2},
        {"bottom-right", {.width = 9, .height = 2, .orientation = 3}, 0, COLORMODE_GREYSCALE, 0},
        {"no photometric", {.width = 9, .height = 2, .photometric = -1}, IMAGE_ERR_BAD_FORMAT, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path("info.tif");
        // This first file exists only to let libtiff work out the bytes per row. Nine 4-bit pixels
        // need 36 bits and so 5 bytes, nine 1-bit pixels need 2, and nine RGB pixels 27. It has to
        // be closed before makeTiff writes the real file to the same path.
        TIFF *probe = TIFFOpen(path.c_str(), "wl");  // the scanline size of the layout
        TIFFSetField(probe, TIFFTAG_IMAGEWIDTH, c.layout.width);
        TIFFSetField(probe, TIFFTAG_BITSPERSAMPLE, c.layout.bits);
        TIFFSetField(probe, TIFFTAG_SAMPLESPERPIXEL, c.layout.samples);
        const size_t line = size_t(TIFFScanlineSize64(probe));
        TIFFClose(probe);
        makeTiff(path, c.layout, Bytes(line * c.layout.height, 0));
        // Every output starts at -1, a value no case expects, so a result that was never written
        // cannot pass by chance.
        ImageSize size{-1, -1};
        int mode = -1, origin = -1;
        EXPECT_EQ(callInfo(tiff_readFileInfo, &size, &mode, &origin, path.c_str(), IMAGEFILE_TIFF_COMPRESSED), c.status);
        if (c.status != 0) continue;
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(origin, c.origin);
        EXPECT_EQ(size.x, 9);
        EXPECT_EQ(size.y, 2);
        // Each output is optional: with all three pointers null the call must still succeed.
        EXPECT_EQ(callInfo(tiff_readFileInfo, nullptr, nullptr, nullptr, path.c_str(), IMAGEFILE_TIFF_COMPRESSED), 0);
    }
}

TEST(TiffBitmapReader, DeliversStoredBitsPackedAndAsRuns) {
    TempDir dir;
    const Bytes bits = {0xF0, 0x80, 0x0F, 0x00, 0xAA, 0xC0};  // 10 pixels, 3 rows of 2 bytes
    // The expected bits are the same for both photometric values, because the bitmap reader
    // returns the bits as stored and does not invert them for min-is-white.
    for (int photometric : {PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_MINISWHITE}) {
        for (uint16_t compression : {COMPRESSION_NONE, COMPRESSION_CCITTFAX4, COMPRESSION_PACKBITS}) {
            SCOPED_TRACE(testing::Message() << "photometric " << photometric << " compression " << compression);
            const std::string path = dir.path("bits.tif");
            makeTiff(path, {.width = 10, .height = 3, .bits = 1, .photometric = photometric, .compression = compression},
                     bits);
            LeakCheck leaks;
            void *image = nullptr;
            ImageSize size{};
            ASSERT_EQ(callBitmap(tiff_readFileToBitMap, &image, &size, 0, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, 0), 0);
            EXPECT_EQ(size.x, 10);
            EXPECT_EQ(size.y, 3);
            const auto *got = static_cast<unsigned char *>(image);
            // Only the 10 meaningful bits of each row are compared; padding may differ.
            for (int i = 0; i < 3; ++i) {
                // The first byte of a row holds pixels 0 to 7 and must match whole. In the second
                // byte the mask 0xC0 keeps just pixels 8 and 9.
                EXPECT_EQ(got[2 * i], bits[2 * i]);
                EXPECT_EQ(got[2 * i + 1] & 0xC0, bits[2 * i + 1] & 0xC0);
            }
            ruxSystem_vekFree(image);

            // The argument that was 0 above is now 1 and asks for run-length rows, so image
            // becomes an array of row pointers instead of one flat block.
            ASSERT_EQ(callBitmap(tiff_readFileToBitMap, &image, &size, 1, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, 0), 0);
            auto **rows = static_cast<uint16_t **>(image);
            for (int i = 0; i < 3; ++i) {
                unsigned char row[2] = {0, 0};
                // Decoding back to packed bits lets the runs be checked against the same source
                // bytes, without fixing how the runs themselves are coded.
                vek::runLengthDecodeRow(row, rows[i], 10);
                EXPECT_EQ(row[0], bits[2 * i]);
                EXPECT_EQ(row[1] & 0xC0, bits[2 * i + 1] & 0xC0);
            }
            // The row-pointer form needs the image size and format to be released, unlike the flat
            // block above, which is a single allocation.
            vekImage_freeImage(image, &size, IMAGEFORMAT_RLEBITMAP);
        }
    }
}

TEST(TiffBitmapReader, RefusesDeeperFiles) {
    TempDir dir;
    const std::string path = dir.path("two.tif");
    // Four 2-bit pixels fill exactly one byte per row, and 0x1B holds the samples 0, 1, 2, 3. The
    // data is complete and valid, so the depth alone is the reason for the refusal.
    makeTiff(path, {.width = 4, .height = 2, .bits = 2}, Bytes(2, 0x1B));
    LeakCheck leaks;
    void *image = &leaks;
    ImageSize size{};
    EXPECT_EQ(callBitmap(tiff_readFileToBitMap, &image, &size, 0, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, 0), IMAGE_ERR_BAD_FORMAT);
    EXPECT_EQ(image, nullptr);
}

// Both output forms are stopped midway. By then rows have been worked on, so the test covers the
// release of partial results as well as the status.
TEST(TiffBitmapReader, StopsWithAbortedAndHandsNothingBack) {
    TempDir dir;
    const std::string path = dir.path("bits.tif");
    makeTiff(path, {.width = 8, .height = 4, .bits = 1}, Bytes{1, 2, 3, 4});
    for (int rle : {0, 1}) {
        SCOPED_TRACE(rle);
        LeakCheck leaks;
        // The argument counts from 0: two polls pass and the third one stops the read, which is
        // why calls() is 3 below.
        StopFunction stop(2);
        void *image = &leaks;
        ImageSize size{};
        EXPECT_EQ(callBitmap(tiff_readFileToBitMap, &image, &size, rle, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, stop.id()), IMAGE_ERR_ABORTED);
        EXPECT_EQ(image, nullptr);
        ASSERT_EQ(stop.calls(), 3);
        // Each poll carries the image height and the current row, so the third one is {4, 2}. The
        // assertion on the call count comes first because this line indexes the third element.
        EXPECT_EQ(stop.args()[2], (std::vector<int>{4, 2}));
    }
}

// Samples narrower than a byte must come out as one index per byte, and the polarity must show
// only in the colour table. Greys are spread over 0 to 255: 4-bit entries are 17 apart, so entry 1
// of an inverted ramp is 255 - 17 = 238, and 2-bit entries are 85 apart, so entry 1 is 85.
TEST(TiffMapReader, MinIsWhiteKeepsRawValuesWithAnInvertedRamp) {
    TempDir dir;
    MessageHost quiet;
    struct Case {
        uint16_t bits;
        int photometric;
        Bytes rows;        // 2 rows of 5 pixels as stored
        Bytes pixels;      // what the reader delivers
        int entry0, entryLast, entry1;
    };
    // Rows are padded to whole bytes. In the 4-bit case the first row 0x01, 0x2F, 0xE0 gives 0, 1,
    // 2, 15, 14 and one unused nibble. In the 1-bit case 0xA8 is 10101000, of which the first five
    // bits count.
    const Case cases[] = {
        {8, PHOTOMETRIC_MINISWHITE, {0, 1, 2, 254, 255, 9, 8, 7, 6, 5}, {0, 1, 2, 254, 255, 9, 8, 7, 6, 5}, 255, 0, 254},
        {8, PHOTOMETRIC_MINISBLACK, {0, 1, 2, 254, 255, 9, 8, 7, 6, 5}, {0, 1, 2, 254, 255, 9, 8, 7, 6, 5}, 0, 255, 1},
        {4, PHOTOMETRIC_MINISWHITE, {0x01, 0x2F, 0xE0, 0x34, 0x56, 0x70}, {0, 1, 2, 15, 14, 3, 4, 5, 6, 7}, 255, 0, 238},
        {2, PHOTOMETRIC_MINISBLACK, {0x1B, 0x00, 0xE4, 0xC0}, {0, 1, 2, 3, 0, 3, 2, 1, 0, 3}, 0, 255, 85},
        {1, PHOTOMETRIC_MINISWHITE, {0xA8, 0x50}, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0}, 255, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << " photometric " << c.photometric);
        const std::string path = dir.path("grey.tif");
        makeTiff(path, {.width = 5, .height = 2, .bits = c.bits, .photometric = c.photometric}, c.rows);
        // The same file is read as flat rows and as pack-byte rows, and both must decode to the
        // same ten indices.
        for (int packByte : {0, 1}) {
            SCOPED_TRACE(packByte);
            LeakCheck leaks;
            void *image = nullptr;
            ImageSize size{};
            unsigned char r[256] = {}, g[256] = {}, b[256] = {};
            int count = 0;
            ASSERT_EQ(callMap(tiff_readFileToMap, &image, &size, r, g, b, &count, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, packByte, 0), 0);
            EXPECT_EQ(count, 1 << c.bits);
            EXPECT_EQ(r[0], c.entry0);
            EXPECT_EQ(r[count - 1], c.entryLast);
            EXPECT_EQ(r[1], c.entry1);
            // Equal red, green and blue tables make the ramp grey. Only the first count entries
            // are compared, as those are the ones in use.
            EXPECT_EQ(std::memcmp(r, g, size_t(count)), 0);
            EXPECT_EQ(std::memcmp(r, b, size_t(count)), 0);
            Bytes got(10);
            if (packByte) {
                auto **rows = static_cast<unsigned char **>(image);
                vek::packByteDecode(got.data(), 5, rows[0]);
                vek::packByteDecode(got.data() + 5, 5, rows[1]);
                vekImage_freeImage(image, &size, IMAGEFORMAT_PACKBYTE);
            } else {
                std::memcpy(got.data(), image, 10);
                ruxSystem_vekFree(image);
            }
            EXPECT_EQ(got, c.pixels);
        }
    }
}

TEST(TiffMapReader, PaletteFromColorMapHighBytes) {
    TempDir dir;
    const std::string path = dir.path("pal.tif");
    // Only three of the sixteen entries are given here, yet the reader must report a count of 16,
    // since the count follows from the depth and not from the colours used.
    std::vector<uint8_t> red = {10, 20, 30}, green = {40, 50, 60}, blue = {70, 80, 255};
    auto map = colorMapOf(4, red, green, blue);
    // Dividing 0x12FF by 257 and rounding would give 0x13, while its high byte is 0x12. The entry
    // therefore tells the two conversions apart.
    map[1] = 0x12FF;  // the high byte alone counts
    // Three 4-bit pixels, 1, 2 and 0, take a byte and a half, and the last nibble is padding.
    makeTiff(path, {.width = 3, .height = 1, .bits = 4, .photometric = 3, .colorMap = map}, Bytes{0x12, 0x00});
    void *image = nullptr;
    ImageSize size{};
    unsigned char r[256] = {}, g[256] = {}, b[256] = {};
    int count = 0;
    ASSERT_EQ(callMap(tiff_readFileToMap, &image, &size, r, g, b, &count, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, 0, 0), 0);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(r[0], 10);
    EXPECT_EQ(r[1], 0x12);
    EXPECT_EQ(g[2], 60);
    EXPECT_EQ(b[2], 255);
    EXPECT_EQ(Bytes(static_cast<unsigned char *>(image), static_cast<unsigned char *>(image) + 3), (Bytes{1, 2, 0}));
    ruxSystem_vekFree(image);
}

// The map reader delivers one index byte per pixel. Files with several samples per pixel, with
// samples wider than a byte or with no photometric tag have no such form, so each must be refused
// with the output pointer cleared.
TEST(TiffMapReader, RefusesLayoutsThatDoNotFitARow) {
    TempDir dir;
    MessageHost quiet;
    struct Case {
        const char *name;
        TiffLayout layout;
        size_t bytes;
    };
    const Case cases[] = {
        {"rgb", {.width = 4, .height = 1, .samples = 3, .photometric = 2}, 12},
        {"grey with alpha", {.width = 4, .height = 1, .samples = 2}, 8},
        {"16-bit grey", {.width = 4, .height = 1, .bits = 16}, 8},
        {"no photometric", {.width = 4, .height = 1, .photometric = -1}, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path("bad.tif");
        makeTiff(path, c.layout, Bytes(c.bytes, 7));
        LeakCheck leaks;
        void *image = &leaks;
        ImageSize size{};
        unsigned char r[256], g[256], b[256];
        int count = 0;
        EXPECT_EQ(callMap(tiff_readFileToMap, &image, &size, r, g, b, &count, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, 0, 0), IMAGE_ERR_BAD_FORMAT);
        EXPECT_EQ(image, nullptr);
    }
}

// Stops at the fourth poll, which announces row 3 of 5. Rows 0 to 2 have been passed by then, and
// in the pack-byte form each of them may have its own memory to give back.
TEST(TiffMapReader, StopsWithAbortedAndReleasesRows) {
    TempDir dir;
    const std::string path = dir.path("grey.tif");
    makeTiff(path, {.width = 6, .height = 5}, rampRows(30));
    for (int packByte : {0, 1}) {
        LeakCheck leaks;
        StopFunction stop(3);
        void *image = &leaks;
        ImageSize size{};
        unsigned char r[256], g[256], b[256];
        int count = 0;
        EXPECT_EQ(callMap(tiff_readFileToMap, &image, &size, r, g, b, &count, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, packByte, stop.id()),
                  IMAGE_ERR_ABORTED);
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(stop.args().back(), (std::vector<int>{5, 3}));
    }
}

namespace {

// Hands out scratch blocks filled with one byte value, as reused memory would be.
class FilledScratchHost : public ForwardingMemory {
public:
    MessageHost quiet;
    explicit FilledScratchHost(unsigned char fill) : fill_(fill) {}
    void *taggedMalloc(size_t n, uint32_t t) override {
        void *block = base().taggedMalloc(n, t);
        // A failed allocation is passed on as null and not filled, since memset must not be given
        // a null pointer.
        if (block) std::memset(block, fill_, n);
        return block;
    }

private:
    unsigned char fill_;
};

}  // namespace

// Reads the same file twice, with scratch memory filled once with 0x00 and once with 0xFF. If a
// byte that was never written reached the output, the two results would differ.
TEST(TiffMapReader, DepthsThatDoNotDivideEightNeverShowStaleMemory) {
    TempDir dir;
    const std::string path = dir.path("odd.tif");
    // Five 3-bit pixels take 2 bytes of scanline but three bytes of two-a-byte samples.
    makeTiff(path, {.width = 5, .height = 2, .bits = 3}, Bytes{0x12, 0x34, 0x56, 0x78});
    for (int packByte : {0, 1}) {
        SCOPED_TRACE(packByte);
        Bytes got[2];
        for (int k = 0; k < 2; ++k) {
            FilledScratchHost host(k ? 0xFF : 0x00);
            void *image = nullptr;
            ImageSize size{};
            unsigned char r[256], g[256], b[256];
            int count = 0;
            ASSERT_EQ(callMap(tiff_readFileToMap, &image, &size, r, g, b, &count, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, packByte, 0), 0);
            EXPECT_EQ(count, 8);
            got[k].resize(10);
            if (packByte) {
                auto **rows = static_cast<unsigned char **>(image);
                vek::packByteDecode(got[k].data(), 5, rows[0]);
                vek::packByteDecode(got[k].data() + 5, 5, rows[1]);
                vekImage_freeImage(image, &size, IMAGEFORMAT_PACKBYTE);
            } else {
                std::memcpy(got[k].data(), image, 10);
                ruxSystem_vekFree(image);
            }
            // Every index must lie within the 8 entries of the colour table, whatever the scratch
            // memory held.
            for (unsigned char v : got[k]) EXPECT_LT(v, count);
        }
        EXPECT_EQ(got[0], got[1]);
    }
}

// The run-length bitmap reader codes each scanline with its padding bits; libtiff's Group 4
// decoder leaves those bits of the scratch row as they were, so the runs past the last pixel
// follow whatever the scratch memory held.
TEST(TiffBitmapReader, RunLengthRowsNeverShowStaleMemory) {
    TempDir dir;
    const std::string path = dir.path("g4.tif");
    // Eleven pixels take two bytes per row, which leaves five padding bits whose value the picture
    // does not define.
    const ImageSize size{11, 3};
    // The rows are a mixed one, an all-clear one and one with all 11 pixels set, so that the runs
    // before the padding end in different ways.
    const Bytes bits = {0xA5, 0x20, 0x00, 0x00, 0xFF, 0xE0};
    ASSERT_EQ(callWriteBitmap(vek::tiff::tiff_createFileFromBitMap, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, bits.data(), 0, &size, 0), 0);
    std::vector<std::vector<uint16_t>> got[2];
    for (int k = 0; k < 2; ++k) {
        FilledScratchHost host(k ? 0xFF : 0x00);
        void *image = nullptr;
        ImageSize read{};
        ASSERT_EQ(callBitmap(tiff_readFileToBitMap, &image, &read, 1, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, 0), 0);
        auto **rows = static_cast<uint16_t **>(image);
        for (int y = 0; y < read.y; ++y) {
            // The row's length in 16-bit units comes from its own coding. A null row counts as
            // having no runs.
            const size_t runs = rows[y] ? *vek::runLengthRowRuns(rows[y], read.x) : 0;
            // Copies the coded runs themselves, because decoding only 11 pixels would hide any
            // difference in the padding. The copy has to be made before the image is freed.
            got[k].emplace_back(rows[y], rows[y] + runs);
        }
        vekImage_freeImage(image, &read, IMAGEFORMAT_RLEBITMAP);
    }
    EXPECT_EQ(got[0], got[1]);
}
