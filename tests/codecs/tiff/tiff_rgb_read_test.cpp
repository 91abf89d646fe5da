/*
 * Tests the reader that turns a TIFF file into separate red, green and blue planes with the top
 * row first. Most tests build or convert a file, read it, interleave the planes and compare them
 * with a reference: the known source pixels where storage is lossless, otherwise the output of
 * libtiff or ImageMagick. The remaining tests look at how the work is done: when the stop function
 * is polled, how much memory is requested for a picture whose data is absent, and how much
 * processor time one large strip takes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "codecs/tiff/tiff.h"
#include "tests/codecs/tiff/tiff_fixtures.h"
#include "tests/support/codec_kit.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::tiff;

namespace {

// libtiff's own RGBA decoding of a file, top row first, as interleaved RGB.
bool libtiffPixels(const std::string &path, int w, int h, Bytes &out) {
    // One 32-bit value per pixel, with red, green, blue and alpha packed inside.
    std::vector<uint32_t> raster(size_t(w) * h);
    {
        TiffTags tags(path);
        // Asks for the top row first, as libtiff's plain RGBA call puts the bottom row first. The
        // final 0 tells libtiff not to stop at the first decoding error, and a return value of 1
        // means success.
        if (TIFFReadRGBAImageOriented(tags.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0) != 1) return false;
    }
    out.clear();
    // The macros pick each colour out of the packed value, so byte order does not matter. Alpha is
    // dropped.
    for (uint32_t p : raster) out.insert(out.end(), {uint8_t(TIFFGetR(p)), uint8_t(TIFFGetG(p)), uint8_t(TIFFGetB(p))});
    return true;
}

// A picture whose every pixel differs from its neighbours, interleaved RGB.
Bytes pattern(int w, int h) {
    Bytes rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char *p = &rgb[(size_t(y) * w + x) * 3];
            // Values wrap modulo 256. The pixel at x = 2, y = 3 is 14 + 9 = 23, 6 + 11 = 17 and
            // 255 - 10 - 3 = 242. One step right changes red by 7 and one step down by 3, so
            // shifted or mirrored rows cannot match by accident.
            p[0] = uint8_t(x * 7 + y * 3);
            p[1] = uint8_t(x * y + 11);
            p[2] = uint8_t(255 - x * 5 - y);
        }
    return rgb;
}

// The RGB reader through the kit's helper (nothing may be handed on failure).
Bytes readRgb(const std::string &path, ImageSize &size, int stop = 0, int *status = nullptr) {
    // The returned pixels are planar: all reds, then all greens, then all blues. Size and status
    // are copied out whether or not the read succeeded, so a caller that expects a failure must
    // pass status to see it.
    const kit::Image im = kit::readRgb(vek::tiff::codec, IMAGEFILE_TIFF_COMPRESSED, path, stop);
    size = im.size;
    if (status) *status = im.status;
    return im.pixels;
}

// The stored rows and columns turned as an orientation says they are to be shown.
Bytes upright(const Bytes &stored, int w, int h, int orientation) {
    // Orientation 3 flips both ways, a half turn, while 2 flips columns only and 4 rows only. Any
    // other value leaves the picture as stored. With w = 5, h = 7 and orientation 3, the output
    // pixel (0, 0) comes from stored column 4, row 6.
    const bool flipRows = orientation == 3 || orientation == 4;
    const bool flipColumns = orientation == 2 || orientation == 3;
    Bytes out(stored.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sy = flipRows ? h - 1 - y : y, sx = flipColumns ? w - 1 - x : x;
            for (int c = 0; c < 3; ++c) out[(size_t(y) * w + x) * 3 + c] = stored[(size_t(sy) * w + sx) * 3 + c];
        }
    return out;
}

// Binary PPM is a short text header followed by interleaved RGB. The maximum of 255 in the header
// means one byte per sample, so the pixels can be appended as they are.
void writePpm(const std::string &path, const Bytes &rgb, int w, int h) {
    std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Bytes file(header.begin(), header.end());
    file.insert(file.end(), rgb.begin(), rgb.end());
    writeFile(path, file);
}

}  // namespace

TEST(TiffRgbReader, TurnsEveryStoredOrientationUpright) {
    TempDir dir;
    const int w = 5, h = 7;
    const Bytes stored = pattern(w, h);
    for (int orientation : {0, 1, 2, 3, 4}) {
        // Seven rows in strips of 1, 2 and 7 give one strip per row, a short last strip of one
        // row, and a single strip. Flipped rows must land in the right place in each case.
        for (uint32_t rowsPerStrip : {1u, 2u, 7u}) {
            SCOPED_TRACE(testing::Message() << "orientation " << orientation << " rows per strip " << rowsPerStrip);
            const std::string path = dir.path("o.tif");
            makeTiff(path, {.width = w, .height = h, .samples = 3, .photometric = PHOTOMETRIC_RGB,
                            .orientation = orientation, .rowsPerStrip = rowsPerStrip},
                     stored);
            LeakCheck leaks;
            ImageSize size{};
            Bytes planar = readRgb(path, size);
            EXPECT_EQ(size.x, w);
            EXPECT_EQ(size.y, h);
            EXPECT_EQ(planarToInterleaved(planar, w, h), upright(stored, w, h, orientation));
        }
    }
}

TEST(TiffRgbReader, BandsMatchLibtiffsWholeImageDecoding) {
    TempDir dir;
    const int w = 6, h = 7;
    // Covers orientations 5 to 8 too, which upright() does not turn. Decoding the whole image with
    // libtiff is the reference here, so reading by bands must give the same picture, seams
    // included.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string path = dir.path("o.tif");
        makeTiff(path, {.width = w, .height = h, .samples = 3, .photometric = PHOTOMETRIC_RGB,
                        .orientation = orientation, .rowsPerStrip = 2},
                 pattern(w, h));
        Bytes reference;
        ASSERT_TRUE(libtiffPixels(path, w, h, reference));
        ImageSize size{};
        EXPECT_EQ(planarToInterleaved(readRgb(path, size), w, h), reference);
    }
}

// Five rows in strips of two make three strips. Each strip is announced with {height, first row},
// and each of its rows then adds a plain {0, 0}, which makes 3 + 5 = 8 polls.
TEST(TiffRgbReader, PollsOncePerStripAndPlainlyPerRow) {
    TempDir dir;
    const std::string path = dir.path("s.tif");
    makeTiff(path, {.width = 3, .height = 5, .samples = 3, .photometric = 2, .rowsPerStrip = 2}, pattern(3, 5));
    {
        StopFunction stop;
        ImageSize size{};
        readRgb(path, size, stop.id());
        const std::vector<std::vector<int>> expected = {{5, 0}, {0, 0}, {0, 0}, {5, 2}, {0, 0},
                                                        {0, 0}, {5, 4}, {0, 0}};
        EXPECT_EQ(stop.args(), expected);
    }
    // Polls count from 0, so these stop at the first strip's announcement, at its first row, at
    // the second strip's announcement and at the very last row. A stop at the last poll must still
    // discard the finished work and report the abort.
    for (int stopAt : {0, 1, 3, 7}) {
        SCOPED_TRACE(stopAt);
        LeakCheck leaks;
        StopFunction stop(stopAt);
        ImageSize size{};
        int status = 0;
        readRgb(path, size, stop.id(), &status);
        EXPECT_EQ(status, IMAGE_ERR_ABORTED);
    }
}

TEST(TiffRgbReader, GreyAndPaletteFilesComeOutInTheirColours) {
    TempDir dir;
    const std::string path = dir.path("p.tif");
    makeTiff(path, {.width = 3, .height = 1, .bits = 4, .photometric = 3,
                    .colorMap = colorMapOf(4, {10, 200, 0}, {20, 100, 0}, {30, 0, 255})},
             Bytes{0x01, 0x20});
    ImageSize size{};
    // The pixels are indices 0, 1 and 2, and the result is planar, so the three reds 10, 200, 0
    // come first, then the greens, then the blues.
    EXPECT_EQ(readRgb(path, size), (Bytes{10, 200, 0, 20, 100, 0, 30, 0, 255}));
    makeTiff(path, {.width = 3, .height = 1, .photometric = PHOTOMETRIC_MINISWHITE}, Bytes{0, 100, 255});
    // The RGB reader applies the polarity that the map reader leaves to its colour table: a stored
    // 100 becomes 255 - 100 = 155, the same in all three planes.
    EXPECT_EQ(readRgb(path, size), (Bytes{255, 155, 0, 255, 155, 0, 255, 155, 0}));
}

TEST(TiffRgbReader, ReadsWhatImageMagickWrites) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    MessageHost quiet;  // ImageMagick adds private tags that libtiff warns about
    // Neither side is a multiple of 16, so tiles overhang the right and bottom edges, and 23 rows
    // in strips of 3 leave a last strip of two rows.
    const int w = 37, h = 23;
    const std::string source = dir.path("source.ppm");
    writePpm(source, pattern(w, h), w, h);
    struct Case {
        const char *name;
        const char *options;
        // The largest difference allowed in any single colour sample.
        int tolerance;
    };
    // 16-bit ColorMap entries: libtiff keeps their high byte where ImageMagick rounds v / 257.
    const Case cases[] = {
        {"uncompressed strips", "-compress None", 0},
        {"lzw", "-compress LZW", 0},
        {"packbits", "-compress RLE", 0},
        {"deflate", "-compress Zip", 0},
        {"tiles", "-compress LZW -define tiff:tile-geometry=16x16", 0},
        {"short strips", "-compress None -define tiff:rows-per-strip=3", 0},
        {"16-bit", "-depth 16 -compress Zip", 0},
        {"palette", "-type Palette -colors 40", 1},
        {"greyscale", "-colorspace Gray", 0},
        {"bilevel", "-monochrome -compress Group4", 0},
        {"separate planes", "-interlace Plane", 0},
        {"big-endian", "-endian MSB", 0},
        {"jpeg", "-compress JPEG -quality 90", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path("im.tif");
        ASSERT_EQ(run("convert " + shellQuote(source) + " " + c.options + " " + shellQuote(path)), 0);
        // The reference is ImageMagick's decoding of the converted file, not the source picture,
        // because the palette, grey, bilevel and JPEG conversions change the pixels themselves.
        PeerImage peer;
        ASSERT_TRUE(magickDecode(path, peer));
        LeakCheck leaks;
        ImageSize size{};
        Bytes planar = readRgb(path, size);
        ASSERT_EQ(size.x, peer.width);
        ASSERT_EQ(size.y, peer.height);
        const Bytes got = planarToInterleaved(planar, w, h);
        // Must hold before the loop below, which indexes both arrays with the same counter.
        ASSERT_EQ(got.size(), peer.rgb.size());
        int worst = 0;
        // Both bytes are widened to int before the subtraction, so a negative difference is
        // handled correctly by abs.
        for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - peer.rgb[i]));
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST(TiffRgbReader, ReadsWhatTiffcpRewrites) {
    VEK_REQUIRE_PEER("tiffcp");
    TempDir dir;
    const int w = 40, h = 30;
    const Bytes stored = pattern(w, h);
    const std::string original = dir.path("a.tif");
    makeTiff(original, {.width = w, .height = h, .samples = 3, .photometric = 2}, stored);
    // All of these rewrites are lossless, so the pixels must equal the original pattern exactly.
    // They cover LZW, deflate with horizontal differencing, PackBits in strips of 4 rows, 16 by 16
    // tiles that overhang the 40 by 30 picture, and big-endian byte order.
    for (const char *options : {"-c lzw", "-c zip:p2", "-c packbits -r 4", "-t -w 16 -l 16 -c lzw", "-B"}) {
        SCOPED_TRACE(options);
        const std::string copy = dir.path("b.tif");
        ASSERT_EQ(run(std::string("tiffcp ") + options + " " + shellQuote(original) + " " + shellQuote(copy)), 0);
        ImageSize size{};
        EXPECT_EQ(planarToInterleaved(readRgb(copy, size), w, h), stored);
    }
}

TEST(TiffRgbReader, ReadsSubsampledJpegStrips) {
    VEK_REQUIRE_PEER("tiffcp");
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    MessageHost quiet;
    const int w = 40, h = 30;
    const std::string original = dir.path("a.tif"), copy = dir.path("j.tif");
    makeTiff(original, {.width = w, .height = h, .samples = 3, .photometric = 2}, pattern(w, h));
    ASSERT_EQ(run("tiffcp -c jpeg -r 16 " + shellQuote(original) + " " + shellQuote(copy)), 0);
    // Confirms that tiffcp converted the colours to YCbCr. If it had kept RGB, the test would no
    // longer exercise the case it is meant for.
    ASSERT_EQ(TiffTags(copy).u16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_YCBCR);
    PeerImage peer;
    ASSERT_TRUE(magickDecode(copy, peer));
    ImageSize size{};
    // Band by band, the picture is the one ImageMagick decodes.
    EXPECT_EQ(planarToInterleaved(readRgb(copy, size), w, h), peer.rgb);
}

namespace {

// A little-endian 8-bit RGB file of the given size whose strips (height / rowsPerStrip of them)
// all have the same offset and byte count, followed by `tail` bytes of data.
Bytes rgbWithStrips(uint32_t width, uint32_t height, uint32_t rowsPerStrip, uint16_t compression, uint32_t offset,
                    uint32_t count, size_t tail) {
    // Rounds up, so a partial last strip is counted: 60000 rows in strips of 16 make 3750 strips.
    const uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    // The header is the little-endian mark, the version 42 and the offset 8, which puts the
    // directory right behind it.
    Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    // Header, entry count, ten 12-byte entries and the next-directory offset add up to 8 + 2 + 120
    // + 4 = 134, where the data outside the directory starts. The number of entry calls below must
    // stay at ten, or each offset computed from this would be wrong.
    const uint32_t entries = 10, arrays = 8 + 2 + 12 * entries + 4;
    const uint32_t bitsAt = arrays, offsetsAt = bitsAt + 6, countsAt = offsetsAt + 4 * strips;
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t n, uint32_t value) {
        put16(tag), put16(type), put32(n);
        // A single SHORT sits in the first two bytes of the value field, and the other two are
        // filled with zeros. Everything else here is either a LONG or an offset to data stored
        // elsewhere.
        if (type == TIFF_SHORT && n == 1) put16(value), put16(0);
        else put32(value);
    };
    put16(entries);
    // TIFF wants the entries in ascending tag order, so a new one has to go in at its proper
    // place.
    entry(TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, width);
    entry(TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, height);
    // Three SHORT values need 6 bytes and do not fit the 4-byte value field, so they are stored at
    // bitsAt, offset 134.
    entry(TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 3, bitsAt);
    entry(TIFFTAG_COMPRESSION, TIFF_SHORT, 1, compression);
    entry(TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, PHOTOMETRIC_RGB);
    // With one strip the offset fits in the entry itself and no table is written. With more, the
    // entry points to a table that starts at 140, directly after the three bit depths.
    entry(TIFFTAG_STRIPOFFSETS, TIFF_LONG, strips, strips == 1 ? offset : offsetsAt);
    entry(TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, 3);
    entry(TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, rowsPerStrip);
    entry(TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, strips, strips == 1 ? count : countsAt);
    entry(TIFFTAG_PLANARCONFIG, TIFF_SHORT, 1, PLANARCONFIG_CONTIG);
    // A next-directory offset of 0 marks this directory as the last one.
    put32(0);
    put16(8), put16(8), put16(8);
    if (strips > 1) {
        for (uint32_t s = 0; s < strips; ++s) put32(offset);
        for (uint32_t s = 0; s < strips; ++s) put32(count);
    }
    for (size_t i = 0; i < tail; ++i) out.push_back(uint8_t(i * 31 + 7));
    return out;
}

// Refuses any host block above a size, so that a reader that would take the memory of a picture
// the file cannot hold fails instead of running the machine out of memory.
class SmallBlocksHost : public ForwardingMemory {
public:
    static constexpr size_t kMost = size_t(64) << 20;
    size_t largest = 0;
    MessageHost quiet;
    void *malloc(size_t n) override { return admit(n) ? base().malloc(n) : nullptr; }
    void *calloc(size_t c, size_t n) override { return admit(c * n) ? base().calloc(c, n) : nullptr; }
    void *taggedMalloc(size_t n, uint32_t t) override { return admit(n) ? base().taggedMalloc(n, t) : nullptr; }
    void *taggedCalloc(size_t c, size_t n, uint32_t t) override {
        return admit(c * n) ? base().taggedCalloc(c, n, t) : nullptr;
    }

private:
    // Records the request before deciding on it, so largest includes requests that were refused.
    // Checking largest against kMost therefore shows whether the reader ever asked for too much,
    // even if it coped with the refusal.
    bool admit(size_t n) {
        largest = std::max(largest, n);
        return n <= kMost;
    }
};

}  // namespace

TEST(TiffRgbReader, AHugePictureWhoseDataIsNotInTheFileIsRefusedBeforeItsMemoryIsTaken) {
    TempDir dir;
    const std::string path = dir.path("huge.tif");
    // At three bytes per pixel this is 10.8 thousand million bytes of RGB, far more than the 64
    // MiB the host grants for one block.
    const uint32_t side = 60000;
    struct Case {
        const char *name;
        uint32_t rowsPerStrip;
        uint16_t compression;
        uint32_t offset, count;
    };
    // The directory and strip tables end well before offset 1 000 000; 4096 bytes of data follow.
    const uint32_t data = uint32_t(rgbWithStrips(side, side, 1, COMPRESSION_NONE, 0, 0, 0).size());
    const Case cases[] = {
        {"uncompressed strips past the end", 1, COMPRESSION_NONE, 1000000, side * 3},
        {"uncompressed strips of one byte", 1, COMPRESSION_NONE, data, 1},
        {"uncompressed, no byte counts", 1, COMPRESSION_NONE, data, 0},
        {"one uncompressed strip", side, COMPRESSION_NONE, data, 4096},
        {"one lzw strip past the end", side, COMPRESSION_LZW, data, 1u << 30},
        {"lzw strips past the end", 16, COMPRESSION_LZW, 1000000, 4096},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, rgbWithStrips(side, side, c.rowsPerStrip, c.compression, c.offset, c.count, 4096));
        SmallBlocksHost host;
        LeakCheck leaks;
        unsigned char *image = nullptr;
        ImageSize size{};
        // The status must be a read error, which tells missing data apart from a bad layout or a
        // failed allocation.
        EXPECT_EQ(callRgb(tiff_readFileToRGB, &image, &size, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, 0), IMAGE_ERR_READ);
        EXPECT_EQ(image, nullptr);
        EXPECT_LE(host.largest, SmallBlocksHost::kMost);
    }
}

TEST(TiffRgbReader, UncompressedSubsampledStripsAreReadInFull) {
    // YCbCr 2x2 strips hold whole two-row blocks, so a 5-row last strip is stored as 6 rows.
    TempDir dir;
    const std::string path = dir.path("ycc.tif");
    // Eleven rows in strips of 6 leave 5 rows for the last strip, an odd number that 2x2 blocks
    // cannot cover without an extra row.
    const uint32_t w = 7, h = 11, rowsPerStrip = 6;
    TIFF *t = TIFFOpen(path.c_str(), "wl");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    for (uint32_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
        // A 7-pixel row needs four blocks across, each with four luma and two chroma bytes, so 24
        // bytes per pair of rows. Both 6 and 5 rows need three such pairs, hence 72 bytes for
        // either strip.
        Bytes strip(size_t(TIFFVStripSize64(t, std::min(rowsPerStrip, h - s * rowsPerStrip))));
        for (size_t i = 0; i < strip.size(); ++i) strip[i] = uint8_t(i * 29 + s);
        ASSERT_EQ(TIFFWriteEncodedStrip(t, s, strip.data(), tmsize_t(strip.size())), tmsize_t(strip.size()));
    }
    // Closing writes the directory, so the file can be read back only after this.
    TIFFClose(t);
    Bytes reference;
    ASSERT_TRUE(libtiffPixels(path, w, h, reference));
    ImageSize size{};
    EXPECT_EQ(planarToInterleaved(readRgb(path, size), int(w), int(h)), reference);
}

// The processor time this thread spends in body (the machine's load does not count).
double threadSeconds(const std::function<void()> &body) {
    timespec before{}, after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    body();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    // The nanosecond difference may be negative, and the sum still comes out right: from 1.9 s to
    // 2.1 s it is 1 - 0.8 = 0.2.
    return double(after.tv_sec - before.tv_sec) + 1e-9 * double(after.tv_nsec - before.tv_nsec);
}

TEST(TiffRgbReader, OneHugeFaxStripIsDecodedInOnePass) {
    // One strip of 2000 fax-coded rows: read band by band through libtiff's RGBA interface, each
    // band would decode the strip from its start again (about 23 times the work here). Found by
    // fuzzing as a read of minutes. The same rows in strips of one row each are decoded once by
    // any reader, so the one-strip file may cost only a small multiple of that.
    TempDir dir;
    const uint32_t w = 6000, h = 2000;
    // Writes the same blank picture with the given strip height and returns the processor time of
    // the read alone. Creating the file and checking the pixels stay outside the timed part.
    auto readSeconds = [&](const char *name, uint32_t rowsPerStrip) {
        const std::string path = dir.path(name);
        makeTiff(path, {.width = w, .height = h, .bits = 1, .photometric = PHOTOMETRIC_MINISWHITE,
                        .compression = COMPRESSION_CCITTFAX4, .rowsPerStrip = rowsPerStrip},
                 Bytes(size_t(w / 8) * h, 0));
        unsigned char *image = nullptr;
        ImageSize size{};
        const double seconds = threadSeconds([&] {
            EXPECT_EQ(callRgb(tiff_readFileToRGB, &image, &size, path.c_str(), IMAGEFILE_TIFF_COMPRESSED, 0), 0);
        });
        if (image) {
            unsigned char *end = image + size_t(w) * h * 3;
            // Zero bits in a min-is-white file are white, so every one of the 36 million output
            // bytes must be 255. This rules out a fast result that skipped the decoding.
            EXPECT_EQ(std::count(image, end, 255), end - image);
        }
        ruxSystem_vekFree(image);
        return seconds;
    };
    const double stripPerRow = readSeconds("rows.tif", 1);
    const double oneStrip = readSeconds("strip.tif", h);
    // The limit is relative to the one-row strips, so it holds on slow and fast machines alike.
    // The extra 0.05 s keeps timer noise from deciding when both times are tiny. With a base of
    // 0.1 s the limit is 0.45 s, while 23 times the work would take about 2.3 s.
    EXPECT_LT(oneStrip, 4 * stripPerRow + 0.05) << oneStrip << " s against " << stripPerRow << " s";
}
