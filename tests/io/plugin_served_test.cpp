// A codec with picture entries only serves the plug-in entry points through io's adapter: a small
// format of the test's own stands in the routes of a palette type (PCX), of a type whose files
// may be true colour (BMP) and of a bilevel type (Intergraph RLE), and the codec kit runs every
// plug-in entry point on it.
#include <gtest/gtest.h>

#include <cstring>

#include "core/bytes.h"
#include "core/format.h"
#include "core/file.h"
#include "io/picture_io.h"
#include "io/formats.h"
#include "tests/support/codec_kit.h"
#include "tests/support/picture_support.h"

namespace vek::test::served {
namespace {

// "VPIC", width and height (16 bits each, little-endian), the layout, the palette's entries less
// one; for indexed pictures the palette (4 bytes an entry); then the rows without padding.
constexpr size_t kHeader = 10;

// Takes layoutRowBytes as having an answer, so the layout must be a valid one: readPicture asks
// validLayout before it comes here.
int layoutBytes(int layout, int32_t width) { return int(*layoutRowBytes(width, layout)); }

// Checks the header in full before it creates a picture, and assigns out only at the end, so a
// refusal, a short file or a stop leaves out as it was.
int readPicture(const vek::PictureRead &request, PictureOwner &out) {
    File in = File::open(request.source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    unsigned char head[kHeader];
    if (!in.read(head, sizeof head) || std::memcmp(head, "VPIC", 4) != 0) return IMAGE_ERR_BAD_FORMAT;
    const int32_t width = getLe16(head + 4), height = getLe16(head + 6);
    // The palette's size is stored less one so that 256 fits a byte: 10 stands for 11 entries, 255
    // for 256.
    const int layout = head[8], entries = head[9] + 1;
    if (width == 0 || height == 0 || !validLayout(layout)) return IMAGE_ERR_BAD_FORMAT;
    // The file holds a single picture, so an index other than 0 has no frame. This comes after the
    // format checks: a damaged header is reported as such whatever the index.
    if (request.index != 0) return IMAGE_ERR_NO_FRAME;
    const size_t paletteBytes = layout == VEK_LAYOUT_INDEXED ? 4 * size_t(entries) : 0;
    const size_t rowBytes = size_t(layoutBytes(layout, width));
    // Tested before create, so a header that promises more than the file holds allocates nothing.
    // With rows of 27 bytes, 5 rows and no palette the file needs 10 + 0 + 135 = 145 bytes. A
    // longer file passes, and a header-only request is held to the same length.
    if (uint64_t(in.length()) < kHeader + paletteBytes + rowBytes * size_t(height)) return IMAGE_ERR_READ;
    PictureOwner p;
    if (int status = p.create(width, height, layout, false, request.headerOnly)) return status;
    if (layout == VEK_LAYOUT_INDEXED) {
        p->paletteCount = entries;
        // A header-only request gets the palette too; just the row loop below is skipped. The
        // bytes go in as they stand, as writePicture puts them out, so a round trip keeps them
        // whatever their order.
        if (!in.read(p->palette, paletteBytes)) return IMAGE_ERR_READ;
    }
    for (int32_t y = 0; !request.headerOnly && y < height; ++y) {
        if (request.stop.progress(height, y)) return IMAGE_ERR_ABORTED;
        if (!in.read(p.row(y), rowBytes)) return IMAGE_ERR_READ;
    }
    p->count = 1;
    out = std::move(p);
    return 0;
}

// Mirrors readPicture field by field; a change to the header has to be made in both. Width and
// height must fit 16 bits.
int writePicture(const vek::PictureWrite &request, const VekPicture &p) {
    File out = File::open(request.path, "wb");
    if (!out) return IMAGE_ERR_CANNOT_OPEN;
    unsigned char head[kHeader] = {'V', 'P', 'I', 'C'};
    putLe16(head + 4, uint32_t(p.width));
    putLe16(head + 6, uint32_t(p.height));
    head[8] = uint8_t(p.layout);
    // Layouts without a palette store 0, which readPicture reads as one entry but then ignores,
    // since it counts palette bytes for the indexed layout alone.
    head[9] = uint8_t(p.layout == VEK_LAYOUT_INDEXED ? p.paletteCount - 1 : 0);
    if (!out.write(head, sizeof head)) return IMAGE_ERROR;
    if (p.layout == VEK_LAYOUT_INDEXED && !out.write(p.palette, 4 * size_t(p.paletteCount))) return IMAGE_ERROR;
    for (int32_t y = 0; y < p.height; ++y) {
        if (request.stop.progress(p.height, y)) return IMAGE_ERR_ABORTED;
        // Steps through memory by the stride but writes just the bytes of the pixels, so padding
        // at the end of a row in memory never reaches the file.
        if (!out.write(p.pixels + size_t(y) * size_t(p.stride), size_t(layoutBytes(p.layout, p.width))))
            return IMAGE_ERROR;
    }
    // Closing can still report a failed write, so its result decides the status.
    return out.close() ? 0 : IMAGE_ERROR;
}

// Has no plug-in entries such as info or readRgb; those are what the tests below expect
// servePluginEntries to add.
const Codec kPictureOnly{
    .name = "vpic",
    .readPicture = readPicture,
    .writePicture = writePicture,
    .pictureLayouts = layoutBit(VEK_LAYOUT_BILEVEL) | layoutBit(VEK_LAYOUT_GREY) | layoutBit(VEK_LAYOUT_GREY_ALPHA) |
                      layoutBit(VEK_LAYOUT_INDEXED) | layoutBit(VEK_LAYOUT_RGB) | layoutBit(VEK_LAYOUT_RGBA),
};
// Lives as long as the program, because the routes and kTraits keep its address. It has to be
// defined above kInstalled: initialisers in a file run from top to bottom.
const Codec kServed = pictures::servePluginEntries(kPictureOnly);

// In place before the kit's cases are made from the routes.
const bool kInstalled = [] {
    for (int type : {IMAGEFILE_PCX, IMAGEFILE_BMP, IMAGEFILE_INGR_RLE}) formats::replaceCodec(type, &kServed);
    return true;
}();

Bytes fileOf(const VekPicture &p) {
    TempDir dir;
    const std::string path = dir.path("a.vpic");
    vek::PictureWrite request;
    request.path = path.c_str();
    // EXPECT, since the bare return of a failing ASSERT does not compile in a function that
    // returns a value.
    EXPECT_EQ(writePicture(request, p), 0);
    return readFile(path);
}

// Every layout; true colour only where the route reads it (the palette routes' map readers
// refuse it, as those of the plug-in formats refuse true-colour files).
std::vector<kit::Fixture> handMade(const TempDir &, int type) {
    std::vector<kit::Fixture> out;
    for (int layout : {VEK_LAYOUT_BILEVEL, VEK_LAYOUT_GREY, VEK_LAYOUT_GREY_ALPHA, VEK_LAYOUT_INDEXED,
                       VEK_LAYOUT_RGB, VEK_LAYOUT_RGBA}) {
        const bool trueColour = layout == VEK_LAYOUT_RGB || layout == VEK_LAYOUT_RGBA;
        // A BMP route gets all six layouts, the other two routes four each.
        if (!trueColour || type == IMAGEFILE_BMP)
            out.push_back({"layout " + std::to_string(layout), fileOf(*testPicture(layout, 9, 5))});
    }
    return out;
}

// The codec is the very object kInstalled put in the routes. The stops are all Aborted because
// readPicture and writePicture answer IMAGE_ERR_ABORTED whatever value the poll gave.
const kit::Traits kTraits{
    .name = "picture-only",
    .codec = &kServed,
    .readerStop = kit::StopReport::Aborted,
    .bitmapReaderStop = kit::StopReport::Aborted,
    .rgbWriterStop = kit::StopReport::Aborted,
    .mapWriterStop = kit::StopReport::Aborted,
    .bitmapWriterStop = kit::StopReport::Aborted,
    .fixtures = handMade,
};

// The format registered by its record alone, its codec as the folder would write it.
constexpr int kType = 61;
bool looksLikeVpic(std::span<const unsigned char> head) { return startsWith(head, "VPIC"); }
// Names kPictureOnly, not kServed: the registration itself has to supply the plug-in entries that
// this route calls for.
constexpr Format kRecords[] = {
    {.type = kType,
     .title = "Picture-only test format",
     .names = "vpic",
     .extensions = "vpic",
     .defaultMode = COLORMODE_RGB,
     .exportModes = routes::modeBit(COLORMODE_RGB) | routes::modeBit(COLORMODE_256COLOR) |
                    routes::modeBit(COLORMODE_GREYSCALE) | routes::modeBit(COLORMODE_MONOCHROME),
     .route = {.info = routes::Info::Codec,
               .toRgb = routes::ToRgb::ByInfoMode,
               .toMap = routes::ToMap::CallerPacked,
               .toBitmap = true,
               .fromRgb = routes::FromRgb::Codec,
               .mapModes = routes::kPaletteModes,
               .fromBitmap = true},
     .sniff = looksLikeVpic,
     .codec = &kPictureOnly},
};
const bool kRegistered = (formats::add(kRecords), true);

}  // namespace

TEST(PluginServed, ARecordOfAPictureOnlyCodecIsServedThroughEveryEntryPoint) {
    ASSERT_TRUE(kRegistered);
    const Codec *served = formats::of(kType).codec;
    // The registry must hold a filled codec of its own in place of the record's, with the picture
    // reader carried over unchanged.
    ASSERT_NE(served, &kPictureOnly);
    EXPECT_EQ(served->readPicture, kPictureOnly.readPicture);
    EXPECT_TRUE(served->info && served->readMap && served->readRgb && served->writeRgb && served->writeBitmap);
    TempDir dir;
    const std::string path = dir.path("a.bin"), copy = dir.path("b.bin");
    const PicturePtr picture = testPicture(VEK_LAYOUT_RGB);
    writeFile(path, fileOf(*picture));
    // Locals are destroyed in reverse order, so read, declared below, is gone before leaks ends,
    // while picture outlives it.
    LeakCheck leaks;
    unsigned char *rgb = nullptr;
    ImageSize size{};
    ASSERT_EQ(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), kType, nullptr, 0), 0);
    EXPECT_EQ(imageRUX_createFileFromRGB(copy.c_str(), kType, COLORMODE_RGB, &size, rgb, 0), 0);
    ruxSystem_vekFree(rgb);
    // The picture went from interleaved rows to planar RGB and back; equal files show that neither
    // step lost or moved a byte.
    EXPECT_EQ(readFile(copy), readFile(path));
    const test::PictureRead read = test::readPicture(copy);
    ASSERT_EQ(read.status, 0);
    EXPECT_EQ(read.picture->fileType, kType);
    EXPECT_EQ(read.picture->foundBy, VEK_FOUND_BY_CONTENT) << "by its magic number";
    expectSamePixels(*picture, *read.picture);
}

TEST(PluginServed, EveryMissingPluginEntryIsFilledAndTheOthersKept) {
    EXPECT_TRUE(kInstalled);
    EXPECT_TRUE(kServed.info && kServed.readMap && kServed.readRgb && kServed.readBitmap);
    EXPECT_TRUE(kServed.writeRgb && kServed.writeMap && kServed.writeBitmap);
    EXPECT_EQ(kServed.readPicture, kPictureOnly.readPicture);
    // Without a picture writer there is nothing to build writers on, so writeRgb has to stay null
    // while readMap is filled.
    const Codec readOnly{.name = "r", .readPicture = readPicture};
    const Codec servedReader = pictures::servePluginEntries(readOnly);
    EXPECT_TRUE(servedReader.readMap);
    EXPECT_EQ(servedReader.writeRgb, nullptr) << "no writers without a picture writer";
}

TEST(PluginServed, ThePluginFormsCarryThePicturesPixels) {
    TempDir dir;
    const std::string path = dir.path("a.vpic");
    struct Case {
        int layout;
        int mode;
        // Colours the map reader reports; 0 marks a layout without a map, for which the read is
        // refused and the count stays -1.
        int count;
    };
    // The mode follows the palette's size: 11 colours need more than one bit and fit in 16, so the
    // indexed picture reports COLORMODE_16COLOR.
    for (const Case c : {Case{VEK_LAYOUT_INDEXED, COLORMODE_16COLOR, 11}, Case{VEK_LAYOUT_GREY, COLORMODE_GREYSCALE, 256},
                         Case{VEK_LAYOUT_BILEVEL, COLORMODE_MONOCHROME, 2}, Case{VEK_LAYOUT_RGB, COLORMODE_RGB, 0}}) {
        SCOPED_TRACE(c.layout);
        LeakCheck leaks;
        const PicturePtr picture = testPicture(c.layout);
        writeFile(path, fileOf(*picture));
        const kit::Image info = kit::read(kit::Read::Info, path, IMAGEFILE_BMP);
        EXPECT_EQ(info.mode, c.mode);
        const kit::Image rgb = kit::read(kit::Read::Rgb, path, IMAGEFILE_BMP);
        ASSERT_EQ(rgb.status, 0);
        VekPicture *colour = nullptr;
        ASSERT_EQ(vekPicture_convert(&colour, picture.get(), VEK_LAYOUT_RGB, nullptr), 0);
        // The expected pixels come from the original picture, converted to RGB and then split into
        // planes by row, as the RGB entry point hands them.
        EXPECT_EQ(rgb.pixels, interleavedToPlanar(pictureRows(*colour), picture->width, picture->height));
        vekPicture_free(colour);
        const kit::Image map = kit::read(kit::Read::Map, path, IMAGEFILE_BMP);
        EXPECT_EQ(map.status, c.count ? 0 : IMAGE_ERR_BAD_FORMAT);
        EXPECT_EQ(map.count, c.count ? c.count : -1);
        // Read through the bilevel type's route instead of BMP's; the bitmap reader refuses the
        // layouts that are not bilevel.
        const kit::Image bits = kit::read(kit::Read::Bitmap, path, IMAGEFILE_INGR_RLE);
        EXPECT_EQ(bits.status, c.layout == VEK_LAYOUT_BILEVEL ? 0 : IMAGE_ERR_BAD_FORMAT);
    }
}

}  // namespace vek::test::served

// Keep this below kInstalled and kTraits, as the kit's cases draw on both.
VEK_CODEC_KIT(Served, vek::test::served::kTraits);
