/*
 * Calls the exported image-writing entry points and checks which writer each request reaches, with
 * what pixels, mode and quality, and what status comes back. The row-file tests write into an
 * in-memory back end and the codec tests into a fake that records each call, so the routing shows
 * without real encoders; the plain tests at both ends use neither. Both fixtures also record the
 * host's file tags, since a failed or stopped write must leave none. The recorders keep everything
 * from earlier calls, so a test that writes several times clears them or looks at the newest
 * entry.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "color/rows.h"
#include "core/memory.h"
#include "io/formats.h"
#include "tests/io/dispatch_fakes.h"

using namespace vek;
using namespace vek::test;

namespace {

// Four palette entries: 0 is (10, 20, 30), 1 is (200, 210, 220), 2 is (0, 255, 0) and 3 is grey
// 90. Their reds, greens and blues differ except in entry 3, so swapped planes show up in a
// comparison.
const unsigned char kRed[4] = {10, 200, 0, 90}, kGreen[4] = {20, 210, 255, 90}, kBlue[4] = {30, 220, 0, 90};

}  // namespace

TEST(WriteDispatch, UnwritableTypesAndFormats) {
    LeakCheck leaks;
    TempDir dir;
    const std::string name = dir.path("out.x");
    const ImageSize size{2, 2};
    const Bytes rgb = planarPicture(2, 2);
    for (int type : {16, 20, 21, 25, 99, -1}) {
        EXPECT_EQ(imageRUX_createFileFromRGB(name.c_str(), type, 1, &size, rgb.data(), 0), IMAGE_ERR_BAD_FORMAT)
            << type;
        EXPECT_EQ(imageRUX_extCreateFileFromRGB(name.c_str(), type, 1, &size, rgb.data(), 50, 0),
                  IMAGE_ERR_BAD_FORMAT);
    }
    // An unknown buffer format is a bad argument, while an unwritable file type above is a bad
    // format; callers can tell the two apart.
    for (int format : {7, 0, 9, -1}) {
        EXPECT_EQ(vekImage_createFileFromBuffer(name.c_str(), 9, 1, &size, rgb.data(), format, kRed, kGreen, kBlue,
                                                4, 50, 0),
                  IMAGE_ERR_BAD_ARG)
            << format;
    }
    // A negative width is reported as a memory failure, but a missing size record as a bad
    // argument.
    const ImageSize impossible{-2, 2};
    EXPECT_EQ(imageRUX_createFileFromRGB(name.c_str(), 1, 1, &impossible, rgb.data(), 0), IMAGE_ERR_NO_MEMORY);
    EXPECT_EQ(imageRUX_createFileFromRGB(name.c_str(), 1, 1, nullptr, rgb.data(), 0), IMAGE_ERR_BAD_ARG);
    // Every call above used this one name, so a single look proves that no refusal left a file
    // behind.
    EXPECT_FALSE(std::ifstream(name).good());
}

// The picture is 3 x 4 in RGB, so a row is 9 bytes: three reds, three greens, three blues. leaks
// is declared first and is therefore destroyed last, after the recorders and the back end have
// released what they hold.
class RowFileWrite : public ::testing::Test {
protected:
    LeakCheck leaks;
    TagRecordingHost tags;
    MemoryBackEnd memory;
    const ImageSize size{3, 4};
    const Bytes picture = planarPicture(3, 4);

    // A stop of 0 means no stop function. The name is also the key under which the memory back end
    // files the picture.
    int write(int stop = 0) { return imageRUX_createFileFromRGB("w.rgb", 1, COLORMODE_RGB, &size, picture.data(), stop); }
};

TEST_F(RowFileWrite, RowsGoTopFirstOrBottomFirstByTheCreatedOrigin) {
    for (int orientation : {4, 6}) {
        SCOPED_TRACE(orientation);
        // The back end, not the caller, decides the row order. With 4, stored row i is image row
        // i; with 6 the file starts at the bottom, so stored row 0 is image row 3 and its bytes
        // come from offset 27 of the picture.
        memory.createOrientation = orientation;
        ASSERT_EQ(write(), 0);
        const MemoryPicture &pic = memory.files["w.rgb"];
        for (int i = 0; i < 4; ++i) {
            const int imageRow = orientation == 6 ? 3 - i : i;
            EXPECT_EQ(Bytes(pic.rows.begin() + i * 9, pic.rows.begin() + (i + 1) * 9),
                      Bytes(picture.begin() + imageRow * 9, picture.begin() + (imageRow + 1) * 9));
        }
    }
    // One tag for each of the two successful writes; the second write does not replace the first
    // one's tag.
    ASSERT_EQ(tags.tags.size(), 2u);
    EXPECT_EQ(tags.tags[0].path, "w.rgb");
    EXPECT_EQ(tags.tags[0].zero, 0);
    EXPECT_EQ(tags.tags[0].type, tag("TEXT"));
    EXPECT_EQ(tags.tags[0].creator, 0x3F3F3F3Fu);
}

TEST_F(RowFileWrite, FailedRowsOrCloseAreReportedAndNotTagged) {
    // The put of one row fails here, then only the close below. Putting failPutAt back to -1 lets
    // all rows through, so the second error can only come from the close.
    memory.failPutAt = 2;
    EXPECT_EQ(write(), IMAGE_ERROR);
    memory.failPutAt = -1;
    memory.closeStatus = 7;  // the back end could not complete the file
    // The back end's own status 7 does not reach the caller, who gets the general error.
    EXPECT_EQ(write(), IMAGE_ERROR);
    EXPECT_TRUE(tags.tags.empty());
    // A file that was created is closed exactly once, even when a row in the middle failed.
    EXPECT_EQ(memory.creates, memory.closes);
}

TEST_F(RowFileWrite, AStopReturnsItsAnswer) {
    // The stop function lets two questions pass and answers 9 to the third. It is asked before
    // each row, so rows 0 and 1 are written, row 2 is not, and the 9 becomes the status.
    StopFunction stop(2, 9);
    EXPECT_EQ(write(stop.id()), 9);
    EXPECT_EQ(memory.files["w.rgb"].rowsWritten, (std::vector<int>{0, 1}));
    EXPECT_TRUE(tags.tags.empty());
    // A row-file type whose back end cannot create files refuses them.
    static const RowBackEnd kNoCreate{};
    // This changes the shared format table, so it has to be undone before the test ends. The check
    // in between is an EXPECT, which carries on after a failure, so the undoing line is still
    // reached.
    formats::replaceRowBackEnd(IMAGEFILE_TARGA, &kNoCreate);
    EXPECT_EQ(imageRUX_createFileFromRGB("w.gif", 2, COLORMODE_RGB, &size, picture.data(), 0), ROWFILE_WRONG_FORMAT);
    formats::replaceRowBackEnd(IMAGEFILE_TARGA, nullptr);
}

// The map's second row is 3, 2 rather than 2, 3, so pixels taken in the wrong order do not pass
// unnoticed.
class CodecWrite : public ::testing::Test {
protected:
    LeakCheck leaks;
    TagRecordingHost tags;
    FakeCodec fake;
    const ImageSize size{2, 2};
    const Bytes map = {0, 1, 3, 2};

    // Builds the RGB picture a correct conversion of the map must give, each row holding its reds,
    // then greens, then blues. For x = 1, y = 0 the entry is 1, so bytes 1, 3 and 5 become 200,
    // 210 and 220.
    Bytes rgbOfMap() const {
        Bytes out(12);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                const unsigned char k = map[size_t(y) * 2 + x];
                out[size_t(y) * 6 + x] = kRed[k];
                out[size_t(y) * 6 + 2 + x] = kGreen[k];
                out[size_t(y) * 6 + 4 + x] = kBlue[k];
            }
        return out;
    }
};

TEST_F(CodecWrite, RgbWritersGetTypeModeAndQuality) {
    fake.install({IMAGEFILE_TIFF, IMAGEFILE_TIFF_COMPRESSED, IMAGEFILE_JPEG, IMAGEFILE_GIF});
    const Bytes rgb = planarPicture(2, 2);
    // Only JPEG receives a quality: 15 from the plain call, the caller's own from the extended
    // one. GIF gets 0 even when the caller passes 80. The extended JPEG write is also the one case
    // here that expects no tag.
    const struct {
        int type, mode, quality;
        bool ext;
        int passedQuality;
        bool tagged;
    } cases[] = {
        {IMAGEFILE_TIFF_COMPRESSED, 1, 0, false, 0, true},
        {IMAGEFILE_TIFF, 1, 0, false, 0, true},
        {IMAGEFILE_JPEG, COLORMODE_GREYSCALE, 0, false, 15, true},
        {IMAGEFILE_JPEG, COLORMODE_RGB, 80, true, 80, false},
        {IMAGEFILE_GIF, COLORMODE_256COLOR, 80, true, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        tags.tags.clear();
        const int status = c.ext ? imageRUX_extCreateFileFromRGB("o.x", c.type, c.mode, &size, rgb.data(), c.quality, 0)
                                 : imageRUX_createFileFromRGB("o.x", c.type, c.mode, &size, rgb.data(), 0);
        ASSERT_EQ(status, 0);
        const auto *w = fake.last("writeRgb");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->type, c.type);
        EXPECT_EQ(w->mode, c.mode);
        EXPECT_EQ(w->quality, c.passedQuality);
        EXPECT_EQ(w->image, rgb);
        EXPECT_EQ(tags.tags.size(), c.tagged ? 1u : 0u);
    }
    // A failing codec writer makes the whole call fail, and the file is not tagged.
    fake.writeStatus = IMAGE_ERROR;
    tags.tags.clear();
    EXPECT_EQ(imageRUX_createFileFromRGB("o.x", IMAGEFILE_GIF, 3, &size, rgb.data(), 0), IMAGE_ERROR);
    EXPECT_TRUE(tags.tags.empty());
}

TEST_F(CodecWrite, PaletteAcceptanceChoosesTheMapOrTheRgbWriter) {
    fake.install({IMAGEFILE_GIF, IMAGEFILE_TIFF, IMAGEFILE_POSTSCRIPT});
    // The map goes to the map writer only if the type has one for that mode and the colour count
    // fits it: 16 colours fit the 16-colour mode, 17 do not. Otherwise the map is expanded to RGB
    // and the RGB writer gets the same mode, leaving the reduction to it.
    const struct {
        const char *what;
        int type, mode, count;
        bool viaMap;
    } cases[] = {
        {"256 colours", IMAGEFILE_GIF, COLORMODE_256COLOR, 200, true},
        {"16 colours", IMAGEFILE_GIF, COLORMODE_16COLOR, 16, true},
        {"17 colours do not fit 16", IMAGEFILE_GIF, COLORMODE_16COLOR, 17, false},
        {"greyscale always through RGB", IMAGEFILE_GIF, COLORMODE_GREYSCALE, 4, false},
        {"true colour", IMAGEFILE_GIF, COLORMODE_RGB, 4, false},
        {"two colours in monochrome", IMAGEFILE_GIF, COLORMODE_MONOCHROME, 2, true},
        {"three colours do not fit monochrome", IMAGEFILE_GIF, COLORMODE_MONOCHROME, 3, false},
        {"monochrome TIFF is made by its RGB writer", IMAGEFILE_TIFF, COLORMODE_MONOCHROME, 2, false},
        {"256-colour TIFF", IMAGEFILE_TIFF, COLORMODE_256COLOR, 4, true},
        {"PostScript has no map writer", IMAGEFILE_POSTSCRIPT, COLORMODE_256COLOR, 4, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The plain and the extended call must choose the same writer.
        for (bool ext : {false, true}) {
            fake.calls.clear();
            tags.tags.clear();
            const int status =
                ext ? imageRUX_extCreateFileFromMap("o.x", c.type, c.mode, &size, map.data(), kRed, kGreen, kBlue,
                                                    c.count, 70, 0)
                    : imageRUX_createFileFromMap("o.x", c.type, c.mode, &size, map.data(), kRed, kGreen, kBlue,
                                                 c.count, 0);
            ASSERT_EQ(status, 0);
            // Exactly one call: the route is settled beforehand, not by trying the map writer and
            // falling back.
            ASSERT_EQ(fake.calls.size(), 1u);
            const auto &w = fake.calls[0];
            EXPECT_EQ(w.op, c.viaMap ? "writeMap" : "writeRgb");
            EXPECT_EQ(w.mode, c.mode);
            EXPECT_EQ(w.type, c.type);
            if (c.viaMap) {
                EXPECT_EQ(w.image, map);
                EXPECT_EQ(w.count, c.count);
                EXPECT_EQ(w.packed, 0);
            } else {
                EXPECT_EQ(w.image, rgbOfMap());
            }
            EXPECT_EQ(tags.tags.size(), 1u);
        }
    }
}

// A palette picture has to become RGB for JPEG, and the quality must survive that detour: 66 from
// the extended call, the default 15 from the plain one.
TEST_F(CodecWrite, JpegFromAMapKeepsTheCallersQuality) {
    fake.install({IMAGEFILE_JPEG});
    ASSERT_EQ(imageRUX_extCreateFileFromMap("o.jpg", IMAGEFILE_JPEG, COLORMODE_256COLOR, &size, map.data(), kRed,
                                            kGreen, kBlue, 4, 66, 0),
              0);
    EXPECT_EQ(fake.last("writeRgb")->quality, 66);
    ASSERT_EQ(imageRUX_createFileFromMap("o.jpg", IMAGEFILE_JPEG, COLORMODE_256COLOR, &size, map.data(), kRed, kGreen,
                                         kBlue, 4, 0),
              0);
    EXPECT_EQ(fake.last("writeRgb")->quality, 15);
}

TEST_F(CodecWrite, InterleavedBuffersWriteTheSameFileAsPlanarOnes) {
    fake.install({IMAGEFILE_BMP});
    const Bytes planar = planarPicture(3, 2);
    const ImageSize s{3, 2};
    const Bytes interleaved = planarToInterleaved(planar, 3, 2);
    ASSERT_EQ(vekImage_createFileFromBuffer("o.bmp", IMAGEFILE_BMP, 1, &s, planar.data(), IMAGEFORMAT_RGB, kRed,
                                            kGreen, kBlue, 4, 50, 0),
              0);
    ASSERT_EQ(vekImage_createFileFromBuffer("o.bmp", IMAGEFILE_BMP, 1, &s, interleaved.data(),
                                            IMAGEFORMAT_RGBINTERLEAVED, kRed, kGreen, kBlue, 4, 50, 0),
              0);
    ASSERT_EQ(fake.countOf("writeRgb"), 2);
    // Calls are recorded in order: the planar buffer first, then the interleaved one, which must
    // have been rearranged into the same planar bytes before the codec saw it.
    EXPECT_EQ(fake.calls[0].image, planar);
    EXPECT_EQ(fake.calls[1].image, planar);
    // The interleaved call is the one repeated, as it needs the rearranging step. It only reads
    // its buffers, so it can run any number of times.
    exhaustAllocations([&] {
        return vekImage_createFileFromBuffer("o.bmp", IMAGEFILE_BMP, 1, &s, interleaved.data(),
                                             IMAGEFORMAT_RGBINTERLEAVED, kRed, kGreen, kBlue, 4, 50, 0);
    });
}

TEST_F(CodecWrite, BuffersRouteByFormat) {
    fake.install({IMAGEFILE_GIF, IMAGEFILE_JPEG, IMAGEFILE_TIFF});
    // Pack-byte rows of the map.
    unsigned char **rows = nullptr;
    // Allocates the rows, which stay the test's own: the writers only read them, and they are
    // freed after the last use below.
    ASSERT_EQ(mapToPackByte(&rows, map.data(), size), 0);
    ASSERT_EQ(vekImage_createFileFromBuffer("o.gif", IMAGEFILE_GIF, COLORMODE_256COLOR, &size, rows,
                                            IMAGEFORMAT_PACKBYTE, kRed, kGreen, kBlue, 4, 50, 0),
              0);
    // The packed flag tells the codec that it is handed row pointers, not one flat block of map
    // bytes.
    EXPECT_EQ(fake.last("writeMap")->packed, 1);
    EXPECT_EQ(fake.last("writeMap")->image, map);
    // No map writer: the rows become RGB, written with the caller's quality.
    ASSERT_EQ(vekImage_createFileFromBuffer("o.jpg", IMAGEFILE_JPEG, COLORMODE_RGB, &size, rows,
                                            IMAGEFORMAT_PACKBYTE, kRed, kGreen, kBlue, 4, 33, 0),
              0);
    EXPECT_EQ(fake.last("writeRgb")->quality, 33);
    EXPECT_EQ(fake.last("writeRgb")->image, rgbOfMap());
    // Monochrome pack-byte rows to TIFF go through its RGB writer too.
    const Bytes twoColours = {0, 1, 1, 0};
    // Only entries 0 and 1 occur, to match the count of 2 passed below, so the colour count is no
    // reason to avoid a map writer.
    unsigned char **mono = nullptr;
    ASSERT_EQ(mapToPackByte(&mono, twoColours.data(), size), 0);
    ASSERT_EQ(vekImage_createFileFromBuffer("o.tif", IMAGEFILE_TIFF, COLORMODE_MONOCHROME, &size, mono,
                                            IMAGEFORMAT_PACKBYTE, kRed, kGreen, kBlue, 2, 50, 0),
              0);
    // Looks at the newest call of any kind, because last("writeRgb") could also find the earlier
    // JPEG write.
    EXPECT_EQ(fake.calls.back().op, "writeRgb");
    EXPECT_EQ(fake.calls.back().mode, COLORMODE_MONOCHROME);
    vekImage_freeImage(rows, const_cast<ImageSize *>(&size), IMAGEFORMAT_PACKBYTE);
    vekImage_freeImage(mono, const_cast<ImageSize *>(&size), IMAGEFORMAT_PACKBYTE);
    // Map and greyscale buffers.
    for (int format : {IMAGEFORMAT_BYTEMAP, IMAGEFORMAT_GREYSCALE}) {
        // Greyscale bytes are handed on as palette indexes, just like a byte map.
        ASSERT_EQ(vekImage_createFileFromBuffer("o.gif", IMAGEFILE_GIF, COLORMODE_256COLOR, &size, map.data(), format,
                                                kRed, kGreen, kBlue, 4, 50, 0),
                  0);
        EXPECT_EQ(fake.calls.back().op, "writeMap");
    }
}

TEST_F(CodecWrite, BitmapsGoToBitmapWritersOrThroughATwoColourMap) {
    // The compressed TIFF type takes bitmaps directly, while GIF has no bitmap writer and needs
    // the map.
    fake.install({IMAGEFILE_TIFF_COMPRESSED, IMAGEFILE_GIF});
    const ImageSize s{10, 2};
    const Bytes bitmap = {0x80, 0x40, 0xFF, 0xC0};  // rows of 2 bytes
    ASSERT_EQ(vekImage_createFileFromBitMap("o.tif", IMAGEFILE_TIFF_COMPRESSED, &s, bitmap.data(), 0, nullptr,
                                            nullptr, 0),
              0);
    EXPECT_EQ(fake.last("writeBitmap")->rle, 0);
    EXPECT_TRUE(tags.tags.empty());  // the bitmap writers do not tag
    // The mode 0 and the four colours given here do not reach the codec: a bitmap is written as
    // monochrome with a count of 2.
    ASSERT_EQ(vekImage_createFileFromBuffer("o.gif", IMAGEFILE_GIF, 0, &s, bitmap.data(), IMAGEFORMAT_BITMAP, kRed,
                                            kGreen, kBlue, 4, 50, 0),
              0);
    const auto *w = fake.last("writeMap");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->mode, COLORMODE_MONOCHROME);
    EXPECT_EQ(w->count, 2);
    // The high bit is the leftmost pixel and a set bit becomes index 1. In row 0, 0x80 sets pixel
    // 0 and 0x40 in the second byte sets pixel 9; 0xFF, 0xC0 fill all ten pixels of row 1. The six
    // spare bits of each row are dropped.
    const Bytes expected = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(w->image, expected);
    EXPECT_EQ(tags.tags.size(), 1u);
    // Run-length rows give the same map.
    unsigned short **runs = nullptr;
    ASSERT_EQ(vekImage_runLengthEncodeBitMap(&runs, bitmap.data(), &s), 0);
    // The 1 after the rows marks them as run-length coded; the plain bitmap above passed 0.
    ASSERT_EQ(vekImage_createFileFromBitMap("o.gif", IMAGEFILE_GIF, &s, runs, 1, nullptr, nullptr, 0), 0);
    EXPECT_EQ(fake.last("writeMap")->image, expected);
    vekImage_freeImage(runs, const_cast<ImageSize *>(&s), IMAGEFORMAT_RLEBITMAP);
}

TEST_F(CodecWrite, ConversionFailuresReleaseEverything) {
    fake.install({IMAGEFILE_POSTSCRIPT});
    // Stops at the first question. PostScript has no map writer, so that question comes while the
    // map is being turned into RGB, and the writer must not be called at all.
    StopFunction stop(0, 4);
    EXPECT_EQ(imageRUX_createFileFromMap("o.eps", IMAGEFILE_POSTSCRIPT, COLORMODE_256COLOR, &size, map.data(), kRed,
                                         kGreen, kBlue, 4, stop.id()),
              4);
    EXPECT_EQ(fake.countOf("writeRgb"), 0);
    exhaustAllocations([&] {
        return imageRUX_createFileFromMap("o.eps", IMAGEFILE_POSTSCRIPT, COLORMODE_256COLOR, &size, map.data(), kRed,
                                          kGreen, kBlue, 4, 0);
    });
}

// The same status must come from the RGB, map and bitmap calls, whichever kind of writer the type
// uses.
TEST(WriteDispatch, NullNamesCannotBeCreated) {
    const ImageSize size{2, 2};
    const Bytes rgb = planarPicture(2, 2);
    for (int type : {1, 3, 7, 9}) {
        EXPECT_EQ(imageRUX_createFileFromRGB(nullptr, type, 1, &size, rgb.data(), 0), IMAGE_ERR_CANNOT_OPEN);
        EXPECT_EQ(imageRUX_createFileFromMap(nullptr, type, 3, &size, rgb.data(), kRed, kGreen, kBlue, 4, 0),
                  IMAGE_ERR_CANNOT_OPEN);
        EXPECT_EQ(vekImage_createFileFromBitMap(nullptr, type, &size, rgb.data(), 0, nullptr, nullptr, 0),
                  IMAGE_ERR_CANNOT_OPEN);
    }
    int status = 0;
    // Opening a row file directly returns no handle and gives the reason through the status
    // pointer, in the row-file codes rather than the image ones.
    EXPECT_EQ(imageRUX_createFile(&status, nullptr, nullptr, &size, 1), nullptr);
    EXPECT_EQ(status, ROWFILE_CANNOT_OPEN);
}

TEST(WriteDispatch, PaletteWritersLeaveTheExportedDithererAlone) {
    // A host dithering rows of its own while a palette file is written keeps its error rows: the
    // writers dither with ditherers of their own.
    const int w = 9;
    Bytes rows(3 * w * 2);
    // Wraps at 256 to give uneven values, for example 38 for i = 7, so that dithering leaves
    // errors to carry over.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 41 + 7);
    const unsigned char *first = rows.data(), *second = rows.data() + 3 * w;
    // Dithers two rows with the exported ditherer and runs the given work between them. The second
    // row depends on the errors left by the first, so work that disturbs that state changes the
    // second half of the result.
    auto ditherTwoRows = [&](const std::function<void()> &between) {
        Bytes out(2 * w);
        EXPECT_EQ(imageRUX_ditherInitialize(4, kRed, kGreen, kBlue, w), 0);
        imageRUX_ditherRow(out.data(), first, first + w, first + 2 * w, w);
        between();
        imageRUX_ditherRow(out.data() + w, second, second + w, second + 2 * w, w);
        imageRUX_ditherCleanup();
        return out;
    };
    // The reference result, with nothing done between the rows.
    const Bytes alone = ditherTwoRows([] {});
    TempDir dir;
    // The picture is 16 wide while the host's rows are 9, so a writer that set up the exported
    // ditherer for itself would also leave it with the wrong width.
    const ImageSize size{16, 8};
    const Bytes picture = planarPicture(16, 8);
    for (int type : {IMAGEFILE_GIF, IMAGEFILE_BMP, IMAGEFILE_TIFF_COMPRESSED}) {
        SCOPED_TRACE(type);
        const std::string name = dir.path("p" + std::to_string(type));
        EXPECT_EQ(ditherTwoRows([&] {
                      EXPECT_EQ(imageRUX_createFileFromRGB(name.c_str(), type, COLORMODE_256COLOR, &size,
                                                           picture.data(), 0),
                                0);
                  }),
                  alone);
    }
}
