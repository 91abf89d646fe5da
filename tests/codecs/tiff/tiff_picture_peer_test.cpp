// TIFF pictures against the peers, both ways: files ImageMagick and libvips write (16-bit,
// floating point, alpha, JPEG, Group 4 pages) read by us, ours read by ImageMagick, and our sizes
// against theirs.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/intergraph/ingr.h"
#include "codecs/tiff/tiff_picture.h"
#include "color/picture_rows.h"
#include "color/rows.h"
#include "tests/codecs/tiff/tiff_fixtures.h"
#include "tests/support/codec_calls.h"

using namespace vek;
using namespace vek::test;

namespace {

// What ImageMagick decodes, as 8-bit RGBA.
Bytes magickRgba(const std::string &path) {
    std::string raw;
    // The suffix [0] picks the first image of the file, so a file of several pages still gives
    // one. When the command fails the result is empty, which can't equal the pixels of a picture,
    // so a caller's comparison fails rather than passes.
    if (run("convert " + shellQuote(path + "[0]") + " -depth 8 rgba:- 2>/dev/null", &raw) != 0) return {};
    return Bytes(raw.begin(), raw.end());
}

// A picture's pixels as 8-bit RGBA.
Bytes rgbaOf(const VekPicture &p) {
    Bytes out(size_t(p.width) * size_t(p.height) * 4);
    // The output has no padding: row y starts at y * width * 4, whatever the picture's stride. The
    // offset is worked out in size_t, since the product could overflow 32 bits for a large page.
    for (int32_t y = 0; y < p.height; ++y) pix::rowToRgba(p, y, 0, p.width, out.data() + size_t(y) * size_t(p.width) * 4);
    return out;
}

// Drops every fourth byte, because PeerImage holds three bytes a pixel. The test i + 3 < size
// leaves out an incomplete last pixel, and empty input gives empty output.
Bytes rgbOf(const Bytes &rgba) {
    Bytes out;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) out.insert(out.end(), rgba.begin() + i, rgba.begin() + i + 3);
    return out;
}

int largestDifference(const Bytes &a, const Bytes &b) {
    // Two bytes differ by 255 at most, so 256 for unequal sizes is above any tolerance a caller
    // can sensibly set.
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

// A 16-bit PPM (or PGM) of a smooth field with detail, as ImageMagick takes it in.
void writeDeepPnm(const std::string &path, int width, int height, int channels) {
    std::string file = (channels == 3 ? "P6\n" : "P5\n") + std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // The sum passes 65535 towards the far corner and wraps, so the field has jumps as
                // well as slopes. At x = 1, y = 1, channel 0 it is 1103 + 2011 + 37 = 3151, or
                // 0x0C4F.
                const unsigned v = unsigned(x * 1103 + y * 2011 + c * 17000 + (x * y * 37) % 513) % 65536;
                // PNM stores samples of a maximum above 255 as two bytes, the high one first: 3151
                // becomes 0x0C, 0x4F. The other order would give the peer a different picture.
                file += char(v >> 8);
                file += char(v & 0xFF);
            }
    writeFile(path, Bytes(file.begin(), file.end()));
}

// The check is an EXPECT because ASSERT can't be used in a function that returns a value. The test
// therefore goes on after a failed read, and callers must test the owner before they dereference
// it.
PictureOwner readOrFail(const std::string &path) {
    PictureResult r = readTiffPicture(path);
    EXPECT_EQ(r.status, 0) << path;
    return std::move(r.picture);
}

// Our picture of a peer's file; `difference`: its largest from ImageMagick's decoding (256 when
// either read fails).
PictureOwner readBesideMagick(const std::string &path, int &difference) {
    PictureOwner p = readOrFail(path);
    PeerImage peer;
    // The && keeps *p from being evaluated when our read failed, and leaves peer.rgb unused when
    // ImageMagick's did.
    difference = p && magickDecode(path, peer) ? largestDifference(rgbOf(rgbaOf(*p)), peer.rgb) : 256;
    return p;
}

}  // namespace

// Both sides start from the same TIFF, so no loss in making it counts. The picture holds 8-bit
// samples while bitsPerSample still reports the file's 16 or 32; the tolerance of 1 leaves room
// for a different rounding on the way down.
TEST(TiffPicturePeers, DeepAndFloatingPointFilesReadToImageMagicksBytes) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    struct Case {
        const char *name;
        int channels;
        const char *options;
        int layout, bits;
    };
    const Case cases[] = {
        {"rgb 16", 3, "-depth 16", VEK_LAYOUT_RGB, 16},
        {"grey 16", 1, "-depth 16", VEK_LAYOUT_GREY, 16},
        // ImageMagick differences floating-point samples (predictor 3), which needs a coding.
        {"rgb float", 3, "-define quantum:format=floating-point -depth 32 -compress zip", VEK_LAYOUT_RGB, 32},
        {"grey float", 1, "-define quantum:format=floating-point -depth 32 -compress zip", VEK_LAYOUT_GREY, 32},
        {"rgb half float", 3, "-define quantum:format=floating-point -depth 16 -compress zip", VEK_LAYOUT_RGB, 16},
        {"rgb 16 lzw", 3, "-depth 16 -compress lzw", VEK_LAYOUT_RGB, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir.path("in.pnm"), tif = dir.path("deep.tif");
        writeDeepPnm(in, 67, 41, c.channels);
        // The options go in unquoted because the shell has to split them into separate arguments;
        // only the paths are quoted.
        ASSERT_EQ(run("convert " + shellQuote(in) + " " + c.options + " " + shellQuote(tif)), 0);
        int difference = 0;
        PictureOwner p = readBesideMagick(tif, difference);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->layout, c.layout);
        EXPECT_EQ(p->bitsPerSample, c.bits);
        EXPECT_LE(difference, 1);
    }
}

// One pixel value goes from file to picture, from memory to picture, and out again to ImageMagick.
// Every step must be exact: had the colours been multiplied by alpha, 34 would have become 34 *
// 128 / 255 = 17.
TEST(TiffPicturePeers, AlphaIsKeptExactly) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string path = dir.path("alpha.tif");
    // 128 / 255 = 0.50196
    ASSERT_EQ(run("convert -size 3x2 'xc:rgba(34,62,146,0.50196)' -depth 8 " + shellQuote(path)), 0);
    PictureOwner p = readOrFail(path);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->layout, VEK_LAYOUT_RGBA);
    // Walks both rows as one run of six pixels, which holds only with a stride of 12 bytes (3
    // pixels of 4).
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Bytes(p->pixels + 4 * i, p->pixels + 4 * i + 4), (Bytes{34, 62, 146, 128})) << i;
    // The same from memory through the picture API, the type found by the content.
    const Bytes file = readFile(path);
    VekPicture *fromMemory = nullptr;
    ASSERT_EQ(vekPicture_readMemory(&fromMemory, file.data(), file.size(), nullptr), 0);
    // The C interface hands out a bare pointer; adopting it lets the owner release the picture
    // however the test ends.
    PictureOwner owned = PictureOwner::adopt(fromMemory);
    EXPECT_EQ(owned->fileType, IMAGEFILE_TIFF_COMPRESSED);
    EXPECT_EQ(pictureBytes(*owned), pictureBytes(*p));
    // And back: ImageMagick reads the same pixel from our file.
    const std::string ours = dir.path("ours.tif");
    // LZW loses nothing, so the pixels ImageMagick reads back can be compared for equality, alpha
    // included.
    ASSERT_EQ(writeTiffPicture(ours, *p, writeOptions(VEK_COMPRESSION_LZW)), 0);
    EXPECT_EQ(magickRgba(ours), rgbaOf(*p));
}

TEST(TiffPicturePeers, ImageMagickReadsEveryLayoutWeWrite) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const int32_t width = 45, height = 21;
    struct Case {
        int layout;
        int compression;
    };
    const Case cases[] = {
        {VEK_LAYOUT_BILEVEL, VEK_COMPRESSION_GROUP4}, {VEK_LAYOUT_BILEVEL, VEK_COMPRESSION_NONE},
        {VEK_LAYOUT_GREY, VEK_COMPRESSION_LZW},       {VEK_LAYOUT_GREY_ALPHA, VEK_COMPRESSION_DEFLATE},
        {VEK_LAYOUT_INDEXED, VEK_COMPRESSION_PACKBITS}, {VEK_LAYOUT_RGB, VEK_COMPRESSION_LZW},
        {VEK_LAYOUT_RGBA, VEK_COMPRESSION_LZW},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << ", compression " << c.compression);
        // For the bilevel cases 45 pixels take 6 bytes, with 3 bits of the last one unused; the
        // other layouts have whole bytes.
        const size_t rowBytes = *layoutRowBytes(width, c.layout);
        Bytes rows(rowBytes * height);
        // Indices stay in 0 to 6 because the palette below has seven entries. The other layouts
        // take any byte, so their pattern may wrap at 256.
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(c.layout == VEK_LAYOUT_INDEXED ? i % 7 : i * 11 + i / 45);
        PictureOwner p = makePicture(width, height, c.layout, rows);
        p->paletteCount = 7;
        // Gives seven distinct opaque colours, entry 3 being (90, 140, 21). The palette is set for
        // every layout, so the loop needs no separate branch for it.
        for (int i = 0; i < 7; ++i) p->palette[i] = VekColor{uint8_t(i * 30), uint8_t(200 - i * 20), uint8_t(i * 7), 255};
        // The pattern also filled the three unused bits at the end of each row. They are cleared
        // through the stride, which may be longer than the row's own bytes.
        if (c.layout == VEK_LAYOUT_BILEVEL)
            for (int32_t y = 0; y < height; ++y) clearPaddingBits(p->pixels + size_t(y) * p->stride, width);
        const std::string path = dir.path("ours.tif");
        ASSERT_EQ(writeTiffPicture(path, *p, writeOptions(c.compression)), 0);
        // Expanding both sides to RGBA lets one comparison serve every layout, bits and indices
        // included.
        EXPECT_EQ(magickRgba(path), rgbaOf(*p));
    }
}

// ImageMagick writes JPEG-in-TIFF as RGB or grey; tiffcp as YCbCr, subsampled, which libtiff's
// JPEG codec turns into RGB.
TEST(TiffPicturePeers, JpegInTiffReadsAsImageMagickDecodesIt) {
    VEK_REQUIRE_PEER("convert");
    VEK_REQUIRE_PEER("tiffcp");
    TempDir dir;
    const std::string photo = dir.path("photo.ppm"), plain = dir.path("plain.tif"), path = dir.path("jpeg.tif");
    // The fixed seed makes the random plasma the same on each run.
    ASSERT_EQ(run("convert -size 96x64 -seed 3 plasma:fractal -depth 8 " + shellQuote(photo)), 0);
    ASSERT_EQ(run("convert " + shellQuote(photo) + " -compress none " + shellQuote(plain)), 0);
    struct Case {
        const char *name, *command;
        int layout;
        uint16_t photometric;
    };
    // PHOTO, PLAIN and OUT stand for paths that are filled in below. Each command names one of the
    // two inputs and ends in OUT.
    const Case cases[] = {
        {"rgb", "convert PHOTO -type TrueColor -compress jpeg -quality 85 OUT", VEK_LAYOUT_RGB, PHOTOMETRIC_RGB},
        {"grey", "convert PHOTO -type Grayscale -compress jpeg -quality 85 OUT", VEK_LAYOUT_GREY, PHOTOMETRIC_MINISBLACK},
        {"ycbcr", "tiffcp -c jpeg:85 -r 16 PLAIN OUT", VEK_LAYOUT_RGB, PHOTOMETRIC_YCBCR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string command = c.command;
        // The leading space is part of the match, so it is put back with the path. The input words
        // are replaced afterwards: find returns the first match, and the input stands ahead of the
        // output path in each command.
        command.replace(command.find(" OUT"), 4, " " + shellQuote(path));
        if (command.find("PHOTO") != std::string::npos) command.replace(command.find("PHOTO"), 5, shellQuote(photo));
        if (command.find("PLAIN") != std::string::npos) command.replace(command.find("PLAIN"), 5, shellQuote(plain));
        ASSERT_EQ(run(command), 0);
        // Makes sure that the tool stored the colours as the case intends. If tiffcp wrote RGB,
        // the YCbCr case would pass without any conversion being tried.
        ASSERT_EQ(TiffTags(path).u16(TIFFTAG_PHOTOMETRIC), c.photometric);
        int difference = 0;
        PictureOwner p = readBesideMagick(path, difference);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->layout, c.layout);
        EXPECT_EQ(p->compression, VEK_COMPRESSION_JPEG);
        EXPECT_LE(difference, 1);
    }
}

TEST(TiffPicturePeers, LzwWithThePredictorWithinImageMagicksSize) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string photo = dir.path("photo.ppm"), plain = dir.path("plain.tif"), theirs = dir.path("theirs.tif"),
                      ours = dir.path("ours.tif");
    // The blur brings neighbouring pixels closer together, which is where storing differences pays
    // off.
    ASSERT_EQ(run("convert -size 1200x900 -seed 11 plasma:fractal -blur 0x1 -depth 8 " + shellQuote(photo)), 0);
    ASSERT_EQ(run("convert " + shellQuote(photo) + " -compress none " + shellQuote(plain)), 0);
    ASSERT_EQ(run("convert " + shellQuote(photo) + " -compress lzw -define tiff:predictor=2 " + shellQuote(theirs)), 0);
    // Without the predictor their file would be a weaker yardstick, and the size limit below would
    // prove little.
    ASSERT_EQ(TiffTags(theirs).u16(TIFFTAG_PREDICTOR), PREDICTOR_HORIZONTAL);
    // Our input is the uncompressed file, so it owes nothing to the LZW file it is measured
    // against.
    PictureOwner p = readOrFail(plain);
    ASSERT_TRUE(p);
    ASSERT_EQ(writeTiffPicture(ours, *p, writeOptions(VEK_COMPRESSION_LZW)), 0);
    const double ratio = double(readFile(ours).size()) / double(readFile(theirs).size());
    RecordProperty("size_ratio", std::to_string(ratio));
    // Up to 5 % more is accepted: beside a file of 1,000,000 bytes ours may take 1,050,000.
    EXPECT_LE(ratio, 1.05);
    EXPECT_EQ(magickRgba(ours), magickRgba(plain));
}

// The bilevel road: a Group 4 page that libvips wrote, read as a bilevel picture (never widened)
// and written as Group 4 TIFF in one strip and as Intergraph CIT, each no bigger than libvips'
// own coding of the page (+ 5 %).
TEST(TiffPicturePeers, AGroup4PageGoesToTiffAndCitAsBitsNoBiggerThanLibvipsCodesIt) {
    VEK_REQUIRE_PEER("vips");
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string theirs = dir.path("vips.tif"), ours = dir.path("ours.tif"), cit = dir.path("ours.cit");
    const drawing::Page page = drawing::drawPage(3500, 5000, 1);
    ASSERT_TRUE(vipsGroup4Page(dir, page, theirs));
    PictureResult read = readTiffPicture(theirs);
    ASSERT_EQ(read.status, 0);
    const VekPicture &p = *read.picture;
    ASSERT_EQ(p.layout, VEK_LAYOUT_BILEVEL);
    // The row offsets further down use page.rowBytes() on buffers taken from this picture, so they
    // depend on the two being equal.
    EXPECT_EQ(p.stride, int32_t(page.rowBytes())) << "a bit a pixel, never widened";
    // Ink is black: 0 in the picture.
    Bytes bits = pictureBytes(p);
    // The page has 1 for ink and the picture 0, so a byte 0x0F becomes 0xF0. Inverting also turns
    // the cleared padding bits into ones, which is why they are cleared again before the
    // comparison.
    Bytes ink = bits;
    for (unsigned char &b : ink) b = uint8_t(~b);
    for (int32_t y = 0; y < p.height; ++y) clearPaddingBits(ink.data() + size_t(y) * page.rowBytes(), p.width);
    EXPECT_TRUE(ink == page.bits());
    const double vipsBytes = double(readFile(theirs).size());

    ASSERT_EQ(writeTiffPicture(ours, p, writeOptions(VEK_COMPRESSION_GROUP4)), 0);
    TiffTags tags(ours);
    EXPECT_EQ(tags.u16(TIFFTAG_BITSPERSAMPLE), 1);
    EXPECT_EQ(tags.u16(TIFFTAG_COMPRESSION), COMPRESSION_CCITTFAX4);
    // Group 4 codes each row against the one above it and starts afresh in every strip, so a
    // single strip saves the cost of those restarts.
    EXPECT_EQ(TIFFNumberOfStrips(tags.get()), 1u);
    const double tiffRatio = double(readFile(ours).size()) / vipsBytes;
    RecordProperty("tiff_size_ratio", std::to_string(tiffRatio));
    EXPECT_LE(tiffRatio, 1.05);
    PeerImage a, b;
    // ImageMagick decodes both files, so this check doesn't lean on our own reader.
    ASSERT_TRUE(magickDecode(ours, a));
    ASSERT_TRUE(magickDecode(theirs, b));
    EXPECT_TRUE(a.rgb == b.rgb) << "the same page";

    // CIT: the picture's bits as the stream's (white on), after the 1536-byte header.
    VekWriteOptions options = writeOptions();
    // The request holds pointers to the path and the options, so both must outlive the write.
    const PictureWrite request{.path = cit.c_str(), .type = IMAGEFILE_INGR_CIT, .options = &options, .stop = {}};
    ASSERT_EQ(ingr::citCodec.writePicture(request, p), 0);
    // The header is taken off so that the coded rows alone are measured, while libvips' figure is
    // its whole file.
    const double citRatio = double(readFile(cit).size() - 1536) / vipsBytes;
    RecordProperty("cit_size_ratio", std::to_string(citRatio));
    EXPECT_LE(citRatio, 1.05);
    void *image = nullptr;
    ImageSize size{};
    ASSERT_EQ(callBitmap(ingr::ingr_readFileToBitMap, &image, &size, 0, cit.c_str(), -1, 0), 0);
    ASSERT_EQ(size.x, p.width);
    ASSERT_EQ(size.y, p.height);
    // The copy takes as many bytes as the picture had. The two size assertions above come first
    // because that length is right only for an image of the same width and height.
    Bytes back(static_cast<unsigned char *>(image), static_cast<unsigned char *>(image) + bits.size());
    ruxSystem_vekFree(image);
    // The padding in bits is already zero; clearing it here too limits the comparison to real
    // pixels.
    for (int32_t y = 0; y < p.height; ++y) clearPaddingBits(back.data() + size_t(y) * page.rowBytes(), p.width);
    EXPECT_TRUE(back == bits);

    // The same road through the picture API: the type found by content, the writers by the names'
    // extensions, the same files.
    VekPicture *api = nullptr;
    ASSERT_EQ(vekPicture_read(&api, theirs.c_str(), nullptr), 0);
    PictureOwner owned = PictureOwner::adopt(api);
    EXPECT_EQ(owned->layout, VEK_LAYOUT_BILEVEL);
    EXPECT_EQ(owned->foundBy, VEK_FOUND_BY_CONTENT);
    EXPECT_TRUE(pictureBytes(*owned) == bits);
    const std::string apiTiff = dir.path("api.tif"), apiCit = dir.path("api.cit");
    const VekWriteOptions group4 = writeOptions(VEK_COMPRESSION_GROUP4);
    ASSERT_EQ(vekPicture_write(owned.get(), apiTiff.c_str(), &group4), 0);
    ASSERT_EQ(vekPicture_write(owned.get(), apiCit.c_str(), nullptr), 0);
    // Byte equality needs the writers to give the same output for the same input, whether called
    // directly or through the API.
    EXPECT_TRUE(readFile(apiTiff) == readFile(ours));
    EXPECT_TRUE(readFile(apiCit) == readFile(cit));
}

// Palette files of 1 and 2 bits through the plug-in entry points, as ImageMagick decodes them.
TEST(TiffSmallPalettes, ReadByInfoMapAndRgbEntryPoints) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    for (uint16_t bits : {1, 2}) {
        SCOPED_TRACE(bits);
        const uint32_t width = 13, height = 3, entries = 1u << bits;
        // Four colours serve both depths. With 1 bit the ColorMap has two entries per colour, so
        // the count expected below is 2, not 4.
        const std::vector<uint8_t> red = {200, 10, 90, 250}, green = {30, 220, 90, 5}, blue = {60, 40, 255, 128};
        Bytes rows;
        const size_t rowBytes = (width * bits + 7) / 8;
        // The first byte is 0x1E, which at 2 bits reads as indices 0, 1, 3, 2, so every palette
        // entry is used at once. A row takes 2 bytes at 1 bit and 4 bytes at 2 bits.
        for (size_t i = 0; i < rowBytes * height; ++i) rows.push_back(uint8_t(i * 0x5B + 0x1E));
        const std::string path = dir.path("palette.tif");
        makeTiff(path, {.width = width, .height = height, .bits = bits, .photometric = PHOTOMETRIC_PALETTE,
                        .colorMap = colorMapOf(bits, red, green, blue)},
                 rows);
        LeakCheck leaks;
        ImageSize size{};
        int mode = 0, origin = -1;
        ASSERT_EQ(imageRUX_readFileInfo(&size, &mode, &origin, path.c_str(), -1), 0);
        EXPECT_EQ(mode, COLORMODE_16COLOR);
        EXPECT_EQ(size.x, int32_t(width));

        void *map = nullptr;
        unsigned char r[256], g[256], b[256];
        int count = 0;
        ASSERT_EQ(vekImage_extReadFileToMap(&map, &size, r, g, b, &count, path.c_str(), -1, 0, 0), 0);
        // The mode says 16 colours for both depths, but the count is that of the file: 2 or 4.
        EXPECT_EQ(count, int(entries));
        PeerImage peer;
        ASSERT_TRUE(magickDecode(path, peer));
        const auto *indices = static_cast<const unsigned char *>(map);
        for (size_t i = 0; i < size_t(width) * height; ++i) {
            // The map holds one index byte per pixel without row padding, so the same i finds the
            // pixel in the map and, times 3, in the peer's bytes.
            const Bytes fromMap = {r[indices[i]], g[indices[i]], b[indices[i]]};
            ASSERT_EQ(fromMap, Bytes(peer.rgb.begin() + 3 * i, peer.rgb.begin() + 3 * i + 3)) << i;
        }
        // The map goes back through vekImage_freeImage with its size and format, the RGB buffer
        // below through ruxSystem_vekFree. Both must be released before the leak check ends with
        // this turn of the loop.
        vekImage_freeImage(map, &size, IMAGEFORMAT_BYTEMAP);

        unsigned char *rgb = nullptr;
        ASSERT_EQ(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), -1, nullptr, 0), 0);
        // This entry point returns three planes of 39 bytes each, so they are interleaved before
        // they are compared with the peer's pixels.
        EXPECT_EQ(planarToInterleaved(Bytes(rgb, rgb + width * height * 3), width, height), peer.rgb);
        ruxSystem_vekFree(rgb);
    }
}
